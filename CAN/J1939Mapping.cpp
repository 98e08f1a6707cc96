#include "CAN/J1939Mapping.h"

#include "CAN/J1939Ids.h"

#include <cstdio>
#include <string>
#include <utility>

namespace {

const unsigned EngineAddress = 0x00;
const unsigned SecondEngineAddress = 0x11;

// Data byte 3 of ETC2 is the current gear with an offset of 125.
const unsigned GearByte = 3;
const int GearOffset = 125;
// Data byte 2 of CCVS1 is the upper byte of the wheel-based speed: whole km/h.
const unsigned SpeedByte = 2;
const unsigned ParkByte = 251;

// In SAE J1939-71 an upper speed byte of 0xFB and above is an error or "not
// available" indicator, never a speed.
const unsigned FirstNotASpeedByte = 0xFB;

std::string FrameRecord(const CanMessage& frame)
{
    char text[80];
    int length = std::snprintf(text, sizeof text, ",%u,%u,%u,%u,%u,", static_cast<unsigned>(J1939Ids::Pgn(frame.m_Id)),
                               J1939Ids::SourceAddress(frame.m_Id), J1939Ids::Priority(frame.m_Id),
                               J1939Ids::PduFormat(frame.m_Id), J1939Ids::PduSpecific(frame.m_Id));
    for (unsigned char byte : frame.m_Data)
        length += std::snprintf(text + length, sizeof text - length, "%02x", byte);
    return std::string(text, length);
}

} // namespace

J1939Mapping::J1939Mapping(LogAccess log)
    : m_Log(std::move(log)),
      m_ReverseActive(CoreData::WriteCachedDatum<bool>::Declare("J1939_ReverseActive", false)),
      m_Diagnostics(CoreData::WriteCachedDatum<bool>::Declare("EnableDiagnostics", false)),
      m_Enabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_Enabled", false)),
      m_GearEnabled(CoreData::WriteCachedDatum<bool>::Declare("J1939_GearEnabled", false)),
      m_Inactive(CoreData::WriteCachedDatum<bool>::Declare("J1939_Inactive", true)),
      m_Gear(CoreData::WriteCachedDatum<bool>::Declare("J1939_Gear", true)),
      m_Speed(CoreData::WriteCachedDatum<CoreData::Timestamped<int>>::GetLocal("J1939_WSpeed"))
{
    m_Gear->changed = [this](CoreData::Datum<bool>&, const bool&) { OnGearChanged(); };
}

J1939Mapping::~J1939Mapping()
{
    m_Gear->changed = nullptr;
}

void J1939Mapping::HandleMessage(const CanMessage& frame)
{
    const unsigned source = J1939Ids::SourceAddress(frame.m_Id);
    const std::uint32_t pgn = J1939Ids::Pgn(frame.m_Id);

    if (m_Enabled->Read() && m_Diagnostics->Read())
        WriteLog(FrameRecord(frame));

    // A frame too short to carry its field is no value: the item stays as it is. The
    // bytes past the length are whatever the bus delivered (zeros mostly, which as a
    // gear would read as reverse).
    if (pgn == J1939Ids::Etc2Pgn) {
        if (frame.Carries(GearByte))
            m_Gear->Write(DecodeGear(frame));
    } else if (pgn == J1939Ids::Ccvs1Pgn && (source == EngineAddress || source == SecondEngineAddress)) {
        if (!frame.Carries(SpeedByte))
            return;
        const unsigned speed = frame.m_Data[SpeedByte];
        if (speed < FirstNotASpeedByte)
            m_Speed->Write(CoreData::Timestamped<int>{static_cast<int>(speed), frame.m_Timestamp});
    }
}

bool J1939Mapping::DecodeGear(const CanMessage& frame)
{
    const unsigned byte = frame.m_Data[GearByte];
    const int gear = static_cast<int>(byte) - GearOffset;
    if (byte < ParkByte && gear > 0) {
        WriteLog("Forward Gear: " + std::to_string(gear));
        return false;
    }
    if (gear < 0) {
        WriteLog("Reverse Gear: " + std::to_string(gear));
        return true;
    }
    if (gear == 0) {
        WriteLog("Neutral");
        return false;
    }
    if (byte == ParkByte)
        WriteLog("Park");
    return false;
}

void J1939Mapping::WriteLog(const std::string& entry)
{
    if (m_Log)
        m_Log().Write(entry);
}

void J1939Mapping::OnGearChanged()
{
    m_ReverseActive->Write(m_Gear->Read() && m_GearEnabled->Read());
}
