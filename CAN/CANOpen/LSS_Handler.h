#pragma once

#include "CAN/MessageMapping.h"
#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>

// A zeroed LSS request {0x7E5} with the command specifier and a one-byte argument in
// byte 1 (configure node id, switch state global).
CanMessage MakeLssRequest(unsigned char command, unsigned char argument);
// A zeroed LSS request with the command specifier and a 32-bit argument in bytes 1 to
// 4, least significant byte first (the four parts of an LSS address).
CanMessage MakeLssRequest32(unsigned char command, std::uint32_t argument);

// The LSS master of can0: gives one device, picked by its LSS address (vendor 0,
// product code = part number, revision 0, serial number), a new node id in three
// steps: select it, configure the node id, switch every device back to waiting.
// One assignment at a time; the frames of the current step are sent again on every
// 100 ms tick and the assignment ends on the sixth tick, answered or not.
//
// "LSSActive" (in-process) is true while an assignment runs; "RequestSN"
// (in-process) is written true when one ends, which makes the default-node
// mappings ask their node for its serial number again. While the data item
// "LegacyFirmwareDetected" is true no step runs and "RequestSN" stays unwritten.
class LSS_Handler : public MessageMapping {
public:
    static constexpr std::uint32_t RequestId = 0x7E5;
    static constexpr std::uint32_t AnswerId = 0x7E4;

    LSS_Handler();

    // Starts an assignment when the master is idle; false (and nothing changes)
    // while one runs. True also when legacy firmware ends it at once.
    bool Start(std::uint32_t productCode, std::uint32_t serialNumber, std::uint32_t nodeId);

    void TimeOut() override;
    void HandleMessage(const CanMessage& frame) override;

    int CurrentStep() const { return m_Step; }

private:
    void Step(int step);
    void SendRequest(const CanMessage& frame);

    std::uint32_t m_NodeId = 0;
    std::uint32_t m_ProductCode = 0;
    std::uint32_t m_SerialNumber = 0;
    std::int32_t m_TickCount = 0;
    std::int32_t m_Step = 0;
    std::shared_ptr<CoreData::Datum<bool>> m_Legacy;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Active;
    std::shared_ptr<CoreData::Datum<bool>> m_RequestSN;
};
