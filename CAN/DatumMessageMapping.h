#pragma once

#include "CAN/MappedValue.h"
#include "CAN/MessageMapping.h"

#include <functional>
#include <list>
#include <memory>

// A CAN message whose payload is a list of mapped values: data byte 0 holds the
// multiplexer, bytes 1 to 7 the values. A matching frame is unpacked into the values; a
// frame to send is packed from them. The payload, read as one big-endian number, holds
// the first value in its most significant bits, each value most significant bit first.
//
// A change of a value sends the message at once, or, when a frame of this mapping was
// built since the last tick, at a coming tick. A mapping with a timer and a connected
// m_Transmit resends at ticks 1, 3, 6, 9 and so on while nothing else sends it.
//
// A received frame that is shorter than the last data byte its values read is not
// decoded: the values keep what they hold, and the short-frame handler hears of it.
// Blanks and constants at the end of the payload (NullMappedValue, MappedConstant) are
// not read, so a frame need not carry them.
class DatumMessageMapping : public MessageMapping {
public:
    // A frame of this mapping too short to be decoded, and the data bytes it must carry.
    using ShortFrameHandler = std::function<void(const CanMessage& frame, unsigned needed)>;

    DatumMessageMapping(int messageId, int multiplexer, bool holdWhileInactive, const CanMessage& requestFrame);
    ~DatumMessageMapping() override;

    void TimeOut() override;
    CanMessage CreateMessage() override;
    // Takes frames whose identifier masked with 0x6FF equals the message id and whose
    // data byte 0 is the multiplexer.
    void HandleMessage(const CanMessage& frame) override;
    // Neither sends anything.
    void Activate() override;
    void Deactivate() override;

    // Appends the value to the payload; its changes make this mapping send.
    virtual void ConnectValue(const std::shared_ptr<MappedValue>& value);
    // Appends the value to the payload used while inactive and holding.
    virtual void AddValue(const std::shared_ptr<MappedValue>& value);
    virtual bool CanSendNow();
    virtual bool WasSent();
    virtual void ClearSent();
    virtual bool IsForced();
    virtual void Force();
    // Packs the inactive payload once and keeps it as the frame that stands for a
    // received one while inactive and holding.
    virtual void CaptureInactivePayload();

    // Packs the payload into the buffer, most significant byte first, and marks the
    // mapping as sent. Values whose widths do not add up to the buffer are reported as
    // a fatal error; fewer bits end up right-aligned, of more bits the low ones are kept.
    void GetMappedData(unsigned char* buffer, unsigned length);
    // Unpacks the buffer into the values, the last value from the last bits. Bits left
    // over are reported as a fatal error, after the values have been written.
    void SetMappedData(const unsigned char* buffer, unsigned length, const timespec& timestamp);

    void SetMessageId(int messageId);
    int GetMessageId();

    // Sends now if it can, otherwise forces a send at a coming tick; nothing while
    // m_Transmit has no slot.
    void SendOnChange();

    // Replaces the handler; none: short frames are dropped without a word.
    void SetShortFrameHandler(ShortFrameHandler handler);

protected:
    // The data bytes a received frame must carry for the values, whose payload of
    // payloadBytes starts at data byte `first`: the bytes up to the last one that a
    // value reading its bits takes (at least `first`).
    unsigned BytesNeeded(unsigned first, unsigned payloadBytes) const;
    // Whether the frame carries them; a shorter one goes to the short-frame handler.
    bool CarriesPayload(const CanMessage& frame, unsigned first, unsigned payloadBytes);

    const std::list<std::shared_ptr<MappedValue>>& PayloadToSend() const;

    std::list<std::shared_ptr<MappedValue>> m_Values;
    CanMessage m_RequestFrame;
    bool m_Sent = false;
    bool m_Forced = false;
    bool m_Seen = false;
    int m_Countdown = 0;
    int m_MessageId;
    int m_Multiplexer;
    bool m_Active = true;
    bool m_HoldWhileInactive;
    std::list<std::shared_ptr<MappedValue>> m_InactiveValues;
    CanMessage m_InactiveFrame;

private:
    // Retrieves the values into a bit string and writes it into the buffer; checkSize
    // reports a width that does not fill the buffer.
    void Pack(const std::list<std::shared_ptr<MappedValue>>& values, unsigned char* buffer, unsigned length,
              bool checkSize);

    // The bit string a received frame is unpacked into, kept so that its storage is
    // reused from frame to frame instead of allocated for each one.
    Bits m_Received;
    bool m_Unpacking = false;
    ShortFrameHandler m_ShortFrame;
};
