/*
 * Drives a three-step LSS node-id assignment. Start records the address and the id and runs step
 * 1. Each step sends its frames through SendRequest. HandleMessage advances to step 2 or 3 on a
 * matching answer. TimeOut resends the current step on each tick and, after the fifth resend, ends
 * the assignment. Step with any value other than 1 to 3, or with legacy firmware detected, returns
 * to idle and clears "LSSActive".
 */
#include "CAN/CANOpen/LSS_Handler.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

namespace {

enum Command : unsigned char {
    SwitchStateGlobal = 0x04,
    ConfigureNodeId = 0x11,
    SwitchSelectiveVendor = 0x40,
    SwitchSelectiveProduct = 0x41,
    SwitchSelectiveRevision = 0x42,
    SwitchSelectiveSerial = 0x43,
    SwitchSelectiveAnswer = 0x44,
};

// Tries per request before the send counts as failed.
const int SendTries = 6;
// Ticks after which an assignment ends, answered or not.
const int LastTick = 5;

} // namespace

CanMessage MakeLssRequest(unsigned char command, unsigned char argument)
{
    CanMessage frame;
    frame.m_Id = LSS_Handler::RequestId;
    // Every unused byte goes out as 0.
    for (auto& byte : frame.m_Data)
        byte = 0;
    frame.m_Data[0] = command;
    frame.m_Data[1] = argument;
    return frame;
}

CanMessage MakeLssRequest32(unsigned char command, std::uint32_t argument)
{
    CanMessage frame = MakeLssRequest(command, 0);
    // For example, 0x12345678 fills bytes 1 to 4 with 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        frame.m_Data[1 + i] = static_cast<unsigned char>(argument >> (8 * i));
    return frame;
}

LSS_Handler::LSS_Handler()
    : m_Legacy(CoreData::Factory::latest()->Get<bool>("LegacyFirmwareDetected")),
      m_Active(CoreData::WriteCachedDatum<bool>::GetLocal("LSSActive")),
      m_RequestSN(CoreData::LocalFactory::GetDatum<bool>("RequestSN", false))
{
}

bool LSS_Handler::Start(std::uint32_t productCode, std::uint32_t serialNumber, std::uint32_t nodeId)
{
    // m_Step is not 0 while an assignment runs.
    if (m_Step != 0)
        return false;
    m_ProductCode = productCode;
    m_NodeId = nodeId;
    m_SerialNumber = serialNumber;
    // A new assignment gets its full six ticks, also when it starts right after the
    // previous one ended and no idle tick has cleared the count.
    m_TickCount = 0;
    m_Active->Write(true);
    Step(1);
    return true;
}

void LSS_Handler::Step(int step)
{
    // With legacy firmware detected, every step falls through to the idle path, including step 1
    // from Start.
    if (!m_Legacy->Read()) {
        m_Step = step;
        switch (step) {
        case 1:
            // Step 1 sends all four selective-switch frames in turn. Vendor and revision are
            // always 0.
            SendRequest(MakeLssRequest32(SwitchSelectiveVendor, 0));
            SendRequest(MakeLssRequest32(SwitchSelectiveProduct, m_ProductCode));
            SendRequest(MakeLssRequest32(SwitchSelectiveRevision, 0));
            SendRequest(MakeLssRequest32(SwitchSelectiveSerial, m_SerialNumber));
            return;
        case 2:
            SendRequest(MakeLssRequest(ConfigureNodeId, static_cast<unsigned char>(m_NodeId)));
            return;
        case 3:
            SendRequest(MakeLssRequest(SwitchStateGlobal, 0));
            return;
        // Step 0, and any value above 3, ends the assignment.
        default:
            break;
        }
    }
    m_Step = 0;
    m_Active->Write(false);
    // The serial-number request is raised only when the assignment ran normally.
    if (!m_Legacy->Read())
        m_RequestSN->Write(true);
}

void LSS_Handler::SendRequest(const CanMessage& frame)
{
    // An empty or false result counts as a failed try. After six failures only a notice is logged,
    // and the step still counts as sent.
    for (int attempt = 0; attempt < SendTries; ++attempt) {
        const auto sent = m_Transmit(frame);
        if (sent && *sent)
            return;
    }
    kit::Log::Notice("LSS Message transmission timeout");
}

void LSS_Handler::HandleMessage(const CanMessage& frame)
{
    // Answers are ignored while idle, so a late answer cannot restart a finished assignment.
    if (frame.m_Id != AnswerId || m_Step == 0)
        return;
    const unsigned command = frame.m_Data[0];
    // A selective-switch answer with byte 1 equal to 1 moves to step 2. Other values leave the
    // step to be resent.
    if (command == SwitchSelectiveAnswer) {
        if (frame.m_Data[1] == 1)
            Step(2);
    } else if (command == ConfigureNodeId) {
        // Only a configure answer with byte 1 equal to 0 moves on to step 3.
        if (frame.m_Data[1] == 0)
            Step(3);
    } else {
        kit::Log::Notice("Unknown Response: %d", command);
    }
}

void LSS_Handler::TimeOut()
{
    // Idle ticks keep the count at 0.
    if (m_Step == 0) {
        m_TickCount = 0;
        return;
    }
    // Ticks 1 to 5 resend the current step. Tick 6 exceeds LastTick and ends the assignment. Step
    // 3 has no answer to wait for, so it also ends here.
    if (++m_TickCount > LastTick) {
        // Reaching step 3 means the node id was confirmed. Any earlier step is logged as
        // unconfirmed.
        if (m_Step != 3)
            kit::Log::Notice("LSS - node id %u not confirmed by serial number %u", m_NodeId, m_SerialNumber);
        Step(0);
        m_Active->Write(false);
        return;
    }
    Step(m_Step);
}
