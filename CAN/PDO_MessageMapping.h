#pragma once

#include "CAN/DatumMessageMapping.h"
#include "CoreData/Signal.h"

#include <memory>

// A CANopen process data object: a datum mapping with all eight data bytes as payload,
// taking only frames with exactly its identifier (and long enough for what its values
// read, see DatumMessageMapping). It may decode another mapping's frame
// on request (a source and an update signal).
class PDO_MessageMapping : public DatumMessageMapping {
public:
    PDO_MessageMapping(int cobId, int sendDelay);
    ~PDO_MessageMapping() override;

    CanMessage CreateMessage() override;
    void HandleMessage(const CanMessage& frame) override;
    // True when no frame was built since the last tick, whether or not a timer is set.
    bool CanSendNow() override;

    // How long the owner waits between periodic sends of a transmit PDO, in milliseconds.
    int GetSendDelay();

    void SetSourceMapping(const std::shared_ptr<MessageMapping>& source);
    // Keeps the signal and makes it call UpdateFromSource of this PDO, replacing the
    // signal's earlier handler.
    void SetUpdateSignal(const std::shared_ptr<CoreData::Signal>& signal);
    // Decodes the source's frame (asking a datum mapping for its frame marks it sent).
    void UpdateFromSource();
    // While held, every frame built carries eight zero bytes, whatever its values hold
    // (a transmit PDO of output ports whose module is being taken out of use).
    void HoldAtZero(bool held) { m_HeldAtZero = held; }
    bool HeldAtZero() const { return m_HeldAtZero; }

protected:
    int m_SendDelay;
    std::shared_ptr<MessageMapping> m_Source;
    std::shared_ptr<CoreData::Signal> m_UpdateSignal;
    bool m_HeldAtZero = false;
};
