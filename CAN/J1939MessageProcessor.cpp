/*
 * Reads every waiting frame from the bus, notes by group number whether any traffic, speed or gear
 * frame came, and offers each frame to the mappings. A periodic timer, whose handler is installed
 * only while "J1939_Enabled" is true, turns those flags into the inactive items and clears them.
 * The flags are the only state shared between the read loop and the check, so each check judges
 * exactly the frames read since the one before.
 */
#include "CAN/J1939MessageProcessor.h"

#include "CAN/J1939Ids.h"
#include "CoreData/TimerFactory.h"

#include <utility>

namespace {

const int CheckPeriodMilliseconds = 500;

void ConnectToBus(MessageMapping::FrameSignal& signal, const std::shared_ptr<ICANBus>& bus)
{
    // The lambda holds the bus's shared_ptr, so every connected signal keeps the bus alive, and it
    // returns Send's result.
    signal.connect([bus](const CanMessage& frame) { return bus->Send(frame); });
}

} // namespace

J1939MessageProcessor::J1939MessageProcessor(std::shared_ptr<ICANBus> bus)
    : m_Enabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_Enabled", false)),
      m_Inactive(CoreData::WriteCachedDatum<bool>::Declare("J1939_Inactive", true)),
      m_GearEnabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_GearEnabled", false)),
      m_SpeedInactive(CoreData::WriteCachedDatum<bool>::Declare("J1939_SpdInactive", true)),
      m_Gear(CoreData::WriteCachedDatum<bool>::Declare("J1939_Gear", false)),
      m_SpeedType(CoreData::WriteCachedDatum<int>::Declare("Config_SpdType", 0)),
      m_Speed(CoreData::WriteCachedDatum<CoreData::Timestamped<int>>::GetLocal("J1939_WSpeed")),
      m_InactivityTimer(CoreData::TimerFactory::Make(CheckPeriodMilliseconds, true)),
      m_Bus(std::move(bus))
{
    // Called once so the timer handler matches the current setting before any change is followed.
    OnEnabledChanged();
    m_Bus->OnReady = [this] { OnFramesReady(); };
    m_InactivityTimer->SetEnabled(true);
    m_Enabled->changed = [this](CoreData::Datum<bool>&, const bool&) { OnEnabledChanged(); };
}

J1939MessageProcessor::~J1939MessageProcessor()
{
    m_InactivityTimer->handler = nullptr;
    m_Enabled->changed = nullptr;
    // A no-op rather than nothing, so the bus never calls into this object once it is destroyed.
    m_Bus->OnReady = [] {};
}

void J1939MessageProcessor::AddMapping(const std::shared_ptr<MessageMapping>& mapping)
{
    m_Mappings.push_back(mapping);
    ConnectToBus(mapping->m_NoFrame, m_Bus);
}

void J1939MessageProcessor::ConnectTransmitter(const std::shared_ptr<MessageMapping>& mapping)
{
    ConnectToBus(mapping->m_Transmit, m_Bus);
    m_Transmitters.push_back(mapping);
}

void J1939MessageProcessor::OnFramesReady()
{
    CanMessage frame;
    while (m_Bus->Receive(frame)) {
        const std::uint32_t pgn = J1939Ids::Pgn(frame.m_Id);
        // The range 50000 to 66000 takes in both ETC2 (61445) and CCVS1 (65265), so either one
        // also counts as traffic.
        if (pgn >= J1939Ids::FirstTrafficPgn && pgn <= J1939Ids::LastTrafficPgn)
            m_TrafficSeen = true;
        if (pgn == J1939Ids::Etc2Pgn)
            m_GearSeen = true;
        else if (pgn == J1939Ids::Ccvs1Pgn)
            m_SpeedSeen = true;
        // Every frame goes to every mapping, whatever its group number.
        for (const auto& mapping : m_Mappings)
            mapping->HandleMessage(frame);
    }
}

void J1939MessageProcessor::OnEnabledChanged()
{
    if (m_Enabled->Read())
        m_InactivityTimer->handler = [this](CoreData::ITimer&) { OnInactivityTimer(); };
    else
        m_InactivityTimer->handler = nullptr;
}

void J1939MessageProcessor::OnInactivityTimer()
{
    // The next check looks at a whole period from now: after a check that came late (the
    // program was held up), the timer's next expiry could be due at once, and a window
    // shorter than the frames' period would find them gone.
    m_InactivityTimer->SetEnabled(true);
    if (m_TrafficSeen) {
        m_Inactive->Write(false);
    } else {
        m_Inactive->Write(true);
        ZeroSpeed();
        m_Gear->Write(false);
    }
    // Cleared after each check, so the next check sees only frames that arrived after this one.
    m_TrafficSeen = false;

    if (m_SpeedSeen) {
        m_SpeedInactive->Write(false);
    } else {
        m_SpeedInactive->Write(true);
        ZeroSpeed();
    }
    if (!m_GearSeen)
        m_Gear->Write(false);
    m_SpeedSeen = false;
    m_GearSeen = false;
}

void J1939MessageProcessor::ZeroSpeed()
{
    // Read, changed and written back, so the time stamp already held is kept and only the value
    // becomes 0.
    CoreData::Timestamped<int> speed = m_Speed->Read();
    speed.value = 0;
    m_Speed->Write(speed);
}
