/*
 * Holds a fixed table of module profiles and the helpers that use them. Each profile gives a part
 * number, object dictionary entries and the PDO fields it sends and receives. The table is built
 * once and never changes, so the pointers FindProfile returns stay valid. ApplyProfile loads a
 * profile's objects into a node. EncodeField and DecodeField convert field values to and from PDO
 * bytes, and DescribeReceived uses them to format a frame sent to a node.
 */
#include "tools/canopen-node-sim/ModuleProfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace canopensim {

namespace {

using Object = ModuleProfile::Object;

// A 16-bit field at byte and byte+1 of the PDO whose identifier is base plus node id. The value
// equals the raw count times scale.
PdoField Word(const std::string& name, std::uint16_t base, unsigned byte, double scale = 1.0)
{
    return {name, base, byte, 16, 0, scale};
}

// A single bit, with a scale of 1.
PdoField Bit(const std::string& name, std::uint16_t base, unsigned byte, unsigned bit)
{
    return {name, base, byte, 1, bit, 1.0};
}

// Feedback words FB1 to FB3 (bytes 0, 2 and 4) and inputs IN1 to IN6 (bits 0 to 5 of byte 6) share
// 0x180. The analog words go on 0x280.
std::vector<PdoField> ValveInputs()
{
    std::vector<PdoField> fields;
    for (unsigned k = 0; k < 3; ++k)
        fields.push_back(Word("FB" + std::to_string(k + 1), 0x180, 2 * k));
    for (unsigned k = 0; k < 6; ++k)
        fields.push_back(Bit("IN" + std::to_string(k + 1), 0x180, 6, k));
    fields.push_back(Word("AN1", 0x280, 0, 0.000115203857421875));
    fields.push_back(Word("AN2", 0x280, 2, 0.000115203857421875));
    fields.push_back(Word("Supply_V", 0x280, 4, 0.0007120768229166667));
    return fields;
}

// Four ports share each PDO. Port n (counted from 1) goes to bases[(n-1)/4] at byte 2*((n-1)%4).
// So port 6 is bytes 2 and 3 of 0x300, and ports 17 to 20 use 0x240. The table covers at most 20
// ports.
std::vector<PdoField> Ports(unsigned count)
{
    static const std::uint16_t bases[] = {0x200, 0x300, 0x400, 0x500, 0x240};
    std::vector<PdoField> fields;
    for (unsigned port = 0; port < count; ++port)
        fields.push_back(Word("port" + std::to_string(port + 1), bases[port / 4], 2 * (port % 4)));
    return fields;
}

// The valve modules send their date of manufacture most significant byte first
// (12 25 20 19 for 12/25/2019).
std::vector<Object> ValveObjects()
{
    return {{0x2000, 0, 1, 'A'}, {0x2001, 0, 1, 0}, {0x2002, 0, 1, 1}, {0x200C, 0, 4, 0x19202512}, {0x2005, 0, 2, 0}};
}

// The objects both joystick controllers share; the firmware version is 0x2018.
std::vector<Object> JoystickObjects(std::uint32_t partNumber)
{
    // The part number passed in is stored in 0x2026, so each controller reports its own.
    return {{0x200A, 0, 2, 0}, {0x200B, 0, 2, 0}, {0x2010, 0, 2, 0}, {0x2016, 1, 2, 0}, {0x2016, 2, 2, 0},
            {0x200C, 0, 1, 0}, {0x200D, 0, 1, 0}, {0x2011, 0, 1, 0}, {0x2018, 0, 1, 0}, {0x2017, 0, 1, 'B'},
            {0x2027, 0, 4, 0x03152024}, {0x2021, 0, 1, 1}, {0x200F, 0, 1, 0}, {0x2026, 0, 4, partNumber},
            {0x2028, 0, 4, 0}};
}

// Switches 1 to 5 (forward "SW<n>A", back "SW<n>B") and the joysticks' axes, as both
// joystick controllers send them.
std::vector<PdoField> JoystickInputs()
{
    std::vector<PdoField> fields;
    // Switch n uses bits 2(n-1) and 2(n-1)+1 of byte 1, so SW3A is bit 4 and SW3B is bit 5. Byte 1
    // holds only four switches, so SW5 goes to byte 2.
    for (unsigned sw = 1; sw <= 4; ++sw) {
        fields.push_back(Bit("SW" + std::to_string(sw) + "A", 0x180, 1, 2 * (sw - 1)));
        fields.push_back(Bit("SW" + std::to_string(sw) + "B", 0x180, 1, 2 * (sw - 1) + 1));
    }
    fields.push_back(Bit("SW5A", 0x180, 2, 0));
    fields.push_back(Bit("SW5B", 0x180, 2, 1));
    fields.push_back(Word("JS1_2", 0x180, 4));
    fields.push_back(Word("JS1_1", 0x180, 6));
    fields.push_back(Word("JS2_2", 0x280, 0));
    fields.push_back(Word("JS2_1", 0x280, 2));
    fields.push_back(Word("JS3_2", 0x280, 4));
    fields.push_back(Word("JS3_1", 0x280, 6));
    fields.push_back(Word("JS4_2", 0x380, 0));
    fields.push_back(Word("JS4_1", 0x380, 2));
    fields.push_back(Word("JS5_1", 0x380, 4));
    fields.push_back(Word("JS5_2", 0x380, 6));
    return fields;
}

// An unscaled 8-bit field.
PdoField Byte(const std::string& name, std::uint16_t base, unsigned byte)
{
    return {name, base, byte, 8, 0, 1.0};
}

// The joystick controllers, the Oxvel grip, the operator interface and the simulator.
void AddOperatorProfiles(std::vector<ModuleProfile>& profiles)
{
    // The firmware object 0x2018 is among the shared joystick objects, so ApplyProfile replaces
    // its listed 0 with the version asked for.
    ModuleProfile tzlr{"tzlr", 57268, IndexOrder::HighByteFirst, 11, JoystickObjects(57268), 0x2018, JoystickInputs(), {}};
    tzlr.objects.insert(tzlr.objects.end(), {{0x200E, 0, 1, 0}, {0x2020, 0, 1, 0}, {0x2025, 0, 1, 0}, {0x201B, 1, 1, 0},
                                             {0x201B, 2, 1, 0}, {0x201B, 3, 1, 0}, {0x201B, 4, 1, 0}, {0x201B, 5, 1, 0}});
    // For joystick k, the push button is bit k+2 of byte 0 (JS1 is bit 3, JS5 is bit 7). Its two
    // received bytes sit at byte k-1 of 0x200 and 0x300, and its LED bit is bit k-1 of byte 7 of
    // 0x300.
    for (unsigned joystick = 1; joystick <= 5; ++joystick) {
        const std::string js = "JS" + std::to_string(joystick);
        tzlr.sent.push_back(Bit(js + "_PB", 0x180, 0, joystick + 2));
        tzlr.received.push_back(Byte(js + "ActiveErr", 0x200, joystick - 1));
        tzlr.received.push_back(Byte(js + "_ActivePercent", 0x300, joystick - 1));
        tzlr.received.push_back(Bit(js + "DisableLED", 0x300, 7, joystick - 1));
    }
    // Bytes 0 to 4 of 0x200 and 0x300 belong to the joysticks, so the system-wide values take byte
    // 5 and the mode bits take byte 6.
    tzlr.received.push_back(Byte("SystemActiveErr", 0x200, 5));
    tzlr.received.push_back(Byte("Backlight_percent", 0x300, 5));
    tzlr.received.push_back(Bit("NormalizationMode", 0x300, 6, 1));
    tzlr.received.push_back(Bit("WinkingHoistJS", 0x300, 6, 0));
    profiles.push_back(tzlr);

    ModuleProfile varkstell{"varkstell", 3319085, IndexOrder::HighByteFirst, 19, JoystickObjects(3319085), 0x2018,
                            JoystickInputs(), {}};
    varkstell.objects.insert(varkstell.objects.end(),
                             {{0x2012, 1, 1, 0}, {0x2012, 2, 1, 0}, {0x2013, 0, 1, 0}, {0x2014, 0, 1, 0}, {0x2022, 0, 1, 0}});
    // Bit 5 of byte 0 carries no button; the null entry skips it.
    const char* varkstellButtons[] = {"PB3", "PB4", "PB5", "PB6", "JS1_TR", nullptr, "PB1", "PB2"};
    for (unsigned bit = 0; bit < 8; ++bit)
        if (varkstellButtons[bit])
            varkstell.sent.push_back(Bit(varkstellButtons[bit], 0x180, 0, bit));
    profiles.push_back(varkstell);

    // This profile keeps its firmware version in 0x100A, which is also the first object listed.
    ModuleProfile grip{"grip", 738120, IndexOrder::CiA301, 10, {}, 0x100A, {}, {}};
    grip.objects = {{0x100A, 0, 4, 0}, {0x1804, 1, 4, 0x800001CA}, {0x1805, 1, 4, 0x800002CA}, {0x6423, 0, 1, 0},
                    {0x6426, 1, 4, 0}, {0x6426, 2, 4, 0}};
    // Adds sub-index 5 of each of 0x1800 to 0x1805: six entries.
    for (std::uint16_t pdo = 0x1800; pdo <= 0x1805; ++pdo)
        grip.objects.push_back({pdo, 5, 2, 0});
    for (std::uint8_t input : {3, 4, 5})
        grip.objects.push_back({0x6421, input, 1, 0});
    const char* gripButtons[] = {"PB6", "PB7", "PB3", "PB4", "PB5", "PB1", "PB0", "PB2"};
    for (unsigned bit = 0; bit < 8; ++bit)
        grip.sent.push_back(Bit(gripButtons[bit], 0x180, 0, bit));
    grip.sent.push_back(Word("XAxis", 0x280, 0));
    grip.sent.push_back(Word("YAxis", 0x280, 2));
    grip.sent.push_back(Word("LeftCluster", 0x280, 4));
    grip.sent.push_back(Word("ZAxis", 0x280, 6));
    grip.sent.push_back(Word("RightCluster", 0x380, 0));
    profiles.push_back(grip);

    ModuleProfile oi{"oi", 3308732, IndexOrder::CiA301, 16, {{0x2001, 0, 1, 0}, {0x2002, 0, 1, 1}, {0x2006, 0, 1, 100}},
                     0x2001, {}, {}};
    for (unsigned encoder = 0; encoder < 3; ++encoder)
        oi.sent.push_back(Byte("Encoder" + std::to_string(encoder + 1), 0x180, encoder));
    // Keys are numbered from the top bit: F1 is bit 7 of byte 3 and F8 is bit 0.
    for (unsigned key = 0; key < 8; ++key)
        oi.sent.push_back(Bit("F" + std::to_string(key + 1), 0x180, 3, 7 - key));
    // These take bits 0 to 6 of byte 4; bit 7 carries nothing.
    const char* keys[] = {"F12", "F11", "ENTER", "RIGHT", "LEFT", "DOWN", "UP"};
    for (unsigned bit = 0; bit < 7; ++bit)
        oi.sent.push_back(Bit(keys[bit], 0x180, 4, bit));
    profiles.push_back(oi);

    // With no objects, ApplyProfile writes nothing for this profile; it only receives fields.
    ModuleProfile simulator{"simulator", 3325481, IndexOrder::HighByteFirst, 20, {}, 0, {}, {}};
    simulator.received = {Bit("DashKeyPower", 0x200, 0, 0), Bit("ShutdownImmediately", 0x200, 0, 1),
                          Word("HardwareConfig", 0x200, 1), Word("HardwareRevision", 0x200, 3)};
    profiles.push_back(simulator);
}

std::vector<ModuleProfile> MakeProfiles()
{
    std::vector<ModuleProfile> profiles;

    // Sends on 0x180, 0x280 and 0x380 and receives its outputs on 0x200.
    ModuleProfile hub{"hub", 3324476, IndexOrder::CiA301, 6, {}, 0x2001, {}, {}};
    hub.objects = {{0x2000, 0, 1, 'A'}, {0x2001, 0, 1, 0}, {0x2015, 0, 4, 0x12252019}, {0x2003, 0, 1, 0},
                   {0x2004, 0, 2, 0},   {0x2006, 1, 1, 0}, {0x2006, 2, 1, 0},          {0x2008, 0, 2, 0},
                   {0x2011, 0, 1, 0}};
    for (unsigned k = 0; k < 3; ++k)
        hub.sent.push_back(Word("IN" + std::to_string(k + 1) + "_V", 0x180, 2 * k, 0.03544921875));
    hub.sent.push_back(Word("AN4_mA", 0x180, 6, 0.021484375));
    hub.sent.push_back(Word("SpeedoFeedbackCnts", 0x280, 0));
    hub.sent.push_back(Word("EStopPower_V", 0x280, 2, 0.030078125));
    hub.sent.push_back(Word("ECUPower_V", 0x280, 4, 0.030078125));
    hub.sent.push_back(Word("BatteryVoltage_V", 0x280, 6, 0.030078125));
    hub.sent.push_back(Word("5vRef", 0x380, 0, 0.00954159007352941));
    hub.sent.push_back(Word("12vRef", 0x380, 2, 0.030078125));
    const char* statusBits[] = {"HubOilTempWarning", "HubOilLevelWarning", "ArmPowerShort", "HubOutputOverload",
                                "EStopSignal", "SpreaderPower", "J1708_1939PowerShort"};
    // The status flags fill bits 0 to 6 of byte 4 of 0x380, in the order listed.
    for (unsigned bit = 0; bit < 7; ++bit)
        hub.sent.push_back(Bit(statusBits[bit], 0x380, 4, bit));
    hub.sent.push_back(Word("CameraPower", 0x380, 6, 0.022379557291666668));
    // out1 to out8 are the bits of byte 0; the two power bits follow in byte 1.
    for (unsigned output = 0; output < 8; ++output)
        hub.received.push_back(Bit("out" + std::to_string(output + 1), 0x200, 0, output));
    hub.received.push_back(Bit("estopPower", 0x200, 1, 0));
    hub.received.push_back(Bit("keepOn", 0x200, 1, 1));
    profiles.push_back(hub);

    // The two valve blocks share objects and inputs and differ in part number, in the number after
    // the index order and in port count.
    profiles.push_back({"20port", 57203, IndexOrder::HighByteFirst, 9, ValveObjects(), 0x2001, ValveInputs(), Ports(20)});
    profiles.push_back(
        {"10port", 3306417, IndexOrder::HighByteFirst, 15, ValveObjects(), 0x2001, ValveInputs(), Ports(10)});

    ModuleProfile direct{"direct", 57241, IndexOrder::HighByteFirst, 13, {}, 0x2014, {}, {}};
    direct.objects = {{0x2013, 0, 1, 'A'}, {0x2014, 0, 1, 0}, {0x2019, 0, 1, 1}};
    // Each input is followed by its inverted bit in byte 0 of 0x280: IN1_Inverted is bit 0 and IN1
    // is bit 1. FB3 sits at bytes 6 and 7.
    direct.sent = {Word("FB1", 0x180, 0), Word("FB2", 0x180, 2), Word("Supply_V", 0x180, 4, 0.04557291666666667),
                   Bit("IN1_Inverted", 0x280, 0, 0), Bit("IN1", 0x280, 0, 1), Bit("IN2_Inverted", 0x280, 0, 2),
                   Bit("IN2", 0x280, 0, 3), Bit("IN3_Inverted", 0x280, 0, 4), Word("FB3", 0x280, 6)};
    // port1 is alone on 0x200, and ports 2 to 5 fill 0x300.
    direct.received = {Word("port1", 0x200, 0), Word("port2", 0x300, 0), Word("port3", 0x300, 2),
                       Word("port4", 0x300, 4), Word("port5", 0x300, 6)};
    profiles.push_back(direct);

    ModuleProfile rx27{"rx27", 3302659, IndexOrder::CiA301, 14, {}, 0x2001, {}, {}};
    rx27.objects = {{0x2000, 0, 1, 'A'}, {0x2001, 0, 1, 0}, {0x2002, 0, 1, 1},
                    {0x2006, 0, 1, 0},   {0x2007, 0, 1, 0}, {0x2008, 0, 1, 0}};
    // FBk goes on 0x180 and INk_V on 0x280, both at byte 2(k-1).
    for (unsigned k = 0; k < 4; ++k) {
        rx27.sent.push_back(Word("FB" + std::to_string(k + 1), 0x180, 2 * k));
        rx27.sent.push_back(Word("IN" + std::to_string(k + 1) + "_V", 0x280, 2 * k, 7.671735673674738e-5));
    }
    profiles.push_back(rx27);

    AddOperatorProfiles(profiles);
    return profiles;
}

} // namespace

const std::vector<ModuleProfile>& ModuleProfiles()
{
    // The table is built on the first call only. C++ runs this initialisation once even when first
    // calls are concurrent, and the vector lasts until exit, so returned references and pointers
    // stay valid.
    static const std::vector<ModuleProfile> profiles = MakeProfiles();
    return profiles;
}

// Returns the first profile in table order with that part number, or nullptr.
const ModuleProfile* FindProfile(std::uint32_t partNumber)
{
    for (const ModuleProfile& profile : ModuleProfiles())
        if (profile.partNumber == partNumber)
            return &profile;
    return nullptr;
}

// Matches the name or the part number written in decimal: "57203" finds 20port, while a hex form
// finds nothing.
const ModuleProfile* FindProfile(const std::string& nameOrPart)
{
    for (const ModuleProfile& profile : ModuleProfiles())
        if (nameOrPart == profile.name || nameOrPart == std::to_string(profile.partNumber))
            return &profile;
    return nullptr;
}

void ApplyProfile(SimulatedNode& node, const ModuleProfile& profile, unsigned firmwareVersion)
{
    // Writes each listed object. The one whose index equals firmwareObject gets firmwareVersion
    // instead of its listed value.
    for (const Object& object : profile.objects)
        node.Objects().SetNumber(object.index, object.subIndex,
                                 object.index == profile.firmwareObject ? firmwareVersion : object.value, object.bytes);
}

void EncodeField(const PdoField& field, double value, unsigned char* data)
{
    // The value is rounded to the nearest raw count: with scale 1, 12.6 becomes 13.
    const long count = std::lround(value / field.scale);
    // A bit field sets its bit for any nonzero count and clears it for 0, leaving the byte's other
    // bits alone. A value of 0.4 rounds to 0 and clears the bit.
    if (field.bits == 1) {
        const unsigned char mask = static_cast<unsigned char>(1u << field.bit);
        data[field.byte] = static_cast<unsigned char>(count ? data[field.byte] | mask : data[field.byte] & ~mask);
        return;
    }
    // Writes bits/8 bytes, least significant first: 1000 = 0x03E8 gives E8 then 03. A negative
    // count wraps, so -1 gives FF FF, and higher bits are dropped.
    for (unsigned k = 0; k < field.bits / 8; ++k)
        data[field.byte + k] = static_cast<unsigned char>((static_cast<unsigned long>(count) >> (8 * k)) & 0xFF);
}

double DecodeField(const PdoField& field, const unsigned char* data)
{
    if (field.bits == 1)
        return (data[field.byte] >> field.bit) & 1u;
    // Values are read back unsigned, so a word written as -1 decodes as 65535 times scale.
    unsigned long count = 0;
    for (unsigned k = 0; k < field.bits / 8; ++k)
        count |= static_cast<unsigned long>(data[field.byte + k]) << (8 * k);
    return static_cast<double>(count) * field.scale;
}

bool IsValveModule(const ModuleProfile& profile)
{
    // Valve modules are recognised by profile name, not by part number.
    const std::string name = profile.name;
    return name == "20port" || name == "10port" || name == "direct";
}

double ValveDuty(double word, double fullScale)
{
    // A full scale that is zero, negative or NaN, or a word that isn't finite, gives 0 %. The
    // negated comparison also catches a NaN full scale.
    if (!(fullScale > 0.0) || !std::isfinite(word))
        return 0.0;
    // For example, 16384 of 32768 gives 50. Words above full scale stay at 100.
    return std::clamp(word / fullScale * 100.0, 0.0, 100.0);
}

std::string DescribeReceived(const ModuleProfile& profile, unsigned char nodeId, const CanMessage& frame,
                             double valveFullScale)
{
    const bool valves = IsValveModule(profile);
    std::string fields;
    for (const PdoField& field : profile.received) {
        // A field belongs to the frame when its base plus the node id equals the frame's
        // identifier: port6 of a 20port at node 9 is read from 0x309.
        if (field.base + nodeId != frame.m_Id)
            continue;
        const double value = DecodeField(field, frame.m_Data);
        char text[80];
        // Only valve ports show a duty beside the value, as in " port6=16384 (50.0 %)" with a full
        // scale of 32768.
        if (valves && field.name.rfind("port", 0) == 0)
            std::snprintf(text, sizeof text, " %s=%g (%.1f %%)", field.name.c_str(), value,
                          ValveDuty(value, valveFullScale));
        else
            std::snprintf(text, sizeof text, " %s=%g", field.name.c_str(), value);
        fields += text;
    }
    // A frame that no received field matches gives an empty description, without a header.
    if (fields.empty())
        return fields;
    char head[64];
    // The header, such as "20port node 9 0x309:", comes before the field texts.
    std::snprintf(head, sizeof head, "%s node %u 0x%03X:", profile.name, static_cast<unsigned>(nodeId),
                  static_cast<unsigned>(frame.m_Id));
    return head + fields;
}

} // namespace canopensim
