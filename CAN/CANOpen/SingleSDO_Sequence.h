#pragma once

#include "CAN/CANOpen/SDO_Sequence_Impl.h"
#include "CAN/MappedValue.h"

#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The expedited transfer of one object (index, sub-index) of 1 to 4 bytes, bound to
// a mapped value that supplies the bytes written or takes the bytes read. The value's
// bytes travel as a one-field payload: a byte-swapped value least significant byte
// first (CiA 301), another most significant byte first; a value narrower than its
// bytes fills them from the most significant bit (a 1-bit 1 is 0x80).
//
// The index is taken as sent: bits 15..8 in data[1], bits 7..0 in data[2]; a caller
// that wants the CiA 301 order passes it with its bytes exchanged.
class SingleSDO_Sequence : public SDO_Sequence_Impl {
public:
    static std::shared_ptr<SingleSDO_Sequence> CreateUpload(unsigned short index, unsigned char subIndex,
                                                            std::shared_ptr<MappedValue> target, bool trace);
    // A change of the source makes the sequence write again (the trigger).
    static std::shared_ptr<SingleSDO_Sequence> CreateDownload(unsigned short index, unsigned char subIndex,
                                                              std::shared_ptr<MappedValue> source, bool trace);

    SingleSDO_Sequence(int direction, unsigned short index, unsigned char subIndex, std::shared_ptr<MappedValue> value,
                       bool trace);

    // Upload answer: 0x43 to 0x4F, expedited, same index and sub-index; the value is
    // read from data[4] over its width, zero-extended when the answer carries fewer
    // bytes. A segmented answer (expedited bit clear) is no value and is left to the
    // time-out. Download answer: 0x60 to 0x7F, same index and sub-index. Anything else
    // is ignored; an abort of the object is only noted, for the failure its time-out
    // reports.
    void HandleResponse(const CanMessage& frame) override;
    void Start(Sender sender, std::shared_ptr<CoreData::ITimer> timeout) override;
    void Send(Sender sender) override;
    void CancelSDO() override;
    bool IsBlock() override;
    bool IsDownload() override;

    // "(Node = 9; Index = 2005)".
    virtual std::string Describe();

protected:
    // Not running, so the owner starts the transfer again; a transfer that was running
    // reports its failure.
    void Timeout() override;

private:
    // Bytes the value takes on the wire, 1 to 4.
    unsigned ValueBytes() const;
    void Trace(const char* what);

    int m_Direction;
    unsigned short m_Index;
    unsigned char m_SubIndex;
    std::shared_ptr<MappedValue> m_Value;
    bool m_Trace;
    std::shared_ptr<CoreData::ITimer> m_Timer;
    boost::signals2::scoped_connection m_SourceChanged;
    // The abort code the node answered the running transfer with, if it did.
    std::optional<std::uint32_t> m_AbortCode;
};
