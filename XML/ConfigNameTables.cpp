/*
 * Defines constant tables that map configuration keywords to orientations, output usage codes,
 * data-item stems and data-item names, together with linear lookups over them. Each lookup walks
 * its table in order and returns the first entry whose text or code matches exactly. The
 * keyword-to-item tables are searched through the header's FindItem template. A miss gives a fixed
 * fallback: Backward for directions, 0 for usages and null for stems.
 */
#include "XML/ConfigNameTables.h"

namespace XML {

// Each declared array size must equal its number of entries, because missing initialisers would
// leave value-initialised entries with null names, and the lookups would compare text against
// those.
const std::array<DirectionName, 6> DirectionNames{{
    {"Forward", 0},
    {"Backward", 1},
    {"Left", 2},
    {"Right", 3},
    {"LeftTwist", 4},
    {"RightTwist", 5},
}};

const std::array<UsageName, 22> OutputUsageNames{{
    {1, "AntiIce"},      {2, "AugerForward"}, {3, "AugerReverse"}, {4, "CrossAuger1"}, {5, "CrossAuger2"},
    {6, "CrossAuger3"},  {7, "CrossAuger4"},  {8, "Direct"},       {9, "Dust"},        {10, "Joystick"},
    {11, "OnOff"},       {12, "Prewet"},      {13, "Spinner1"},    {14, "Spinner2"},   {15, "Spinner3"},
    {16, "Spinner4"},    {17, "Switch"},      {18, "Herbicide"},   {19, "TowAuger"},   {20, "TowSpinner"},
    {21, "TowPrewet"},   {22, "TowDirect"},
}};

// Uses the same codes as OutputUsageNames but its own names: code 9 is "Dust" there and
// "DustControl" here. Codes 19 and 20 have an output stem that differs from their chain stem, for
// example TP_AugerForward against TP_Auger.
const std::array<UsageStems, 19> OutputStems{{
    {1, "AntiIce", "AntiIce"},
    {2, "AugerForward", "AugerForward"},
    {3, "AugerReverse", "AugerReverse"},
    {4, "CrossAuger1", "CrossAuger1"},
    {5, "CrossAuger2", "CrossAuger2"},
    {6, "CrossAuger3", "CrossAuger3"},
    {7, "CrossAuger4", "CrossAuger4"},
    {8, "Direct", "Direct"},
    {9, "DustControl", "DustControl"},
    {12, "Prewet", "Prewet"},
    {13, "Spinner1", "Spinner1"},
    {14, "Spinner2", "Spinner2"},
    {15, "Spinner3", "Spinner3"},
    {16, "Spinner4", "Spinner4"},
    {18, "Herbicide", "Herbicide"},
    {19, "TP_AugerForward", "TP_Auger"},
    {20, "TP_Spinner1", "TP_Spinner"},
    {21, "TP_Prewet", "TP_Prewet"},
    {22, "TP_Direct", "TP_Direct"},
}};

const std::array<KeywordItem, 1> J1939StatusItems{{
    {"J1939Reverse", "J1939_ReverseActive"},
}};

const std::array<KeywordItem, 16> SpreaderStatusItems{{
    {"SpreaderOn", "SpreaderPower"},
    {"SprayBarOn", "SprayBarActive"},
    {"AugerOn", "AugerOnState"},
    {"AugerReverse", "AugerReverse"},
    {"AuxPowerOn", "AuxPowerOutputActive"},
    {"TowAugerOn", "TP_AugerOnState"},
    {"CrossLeft", "CrossAugerLeft"},
    {"CrossRight", "CrossAugerRight"},
    {"Prewet", "PrewetSwitchOn"},
    {"PrewetOn", "PrewetOutputActive"},
    {"PrewetDivert", "PrewetDivertState"},
    {"TowPrewetOn", "TP_PrewetOutputActive"},
    {"DirectOn", "DirectOutputActive"},
    {"TowDirectOn", "TP_DirectOutputActive"},
    {"DustControlOn", "DustControlOutputActive"},
    {"HerbicideOn", "HerbicideOutputActive"},
}};

// Keywords differ from their item names for most entries; for example, CenterLaneHigh maps to
// DirectCenterHigh.
const std::array<KeywordItem, 23> SpreaderStateLocalItems{{
    {"AntiIceCenterLow", "AntiIceCenterLow"},
    {"AntiIceLeftLow", "AntiIceLeftLow"},
    {"AntiIceRightLow", "AntiIceRightLow"},
    {"CenterLaneHigh", "DirectCenterHigh"},
    {"CenterLaneLow", "DirectCenterLow"},
    {"DustCenterLow", "DustControlCenterLow"},
    {"DustLeftLow", "DustControlLeftLow"},
    {"DustRightLow", "DustControlRightLow"},
    {"GateHigh", "GateHighOutput"},
    {"GateLow", "GateLowOutput"},
    {"HerbCenterLow", "HerbicideCenterLow"},
    {"HerbLeftLow", "HerbicideLeftLow"},
    {"HerbRightLow", "HerbicideRightLow"},
    {"LeftLaneHigh", "DirectLeftHigh"},
    {"LeftLaneLow", "DirectLeftLow"},
    {"RightLaneHigh", "DirectRightHigh"},
    {"RightLaneLow", "DirectRightLow"},
    {"TowCenterLow", "TP_DirectCenterLow"},
    {"TowCenterHigh", "TP_DirectCenterHigh"},
    {"TowLeftLow", "TP_DirectLeftLow"},
    {"TowLeftHigh", "TP_DirectLeftHigh"},
    {"TowRightLow", "TP_DirectRightLow"},
    {"TowRightHigh", "TP_DirectRightHigh"},
}};

const std::array<KeywordItem, 2> SpreaderStateStoreItems{{
    {"SpinnerLeft", "DirSpnLeftOutput"},
    {"SpinnerRight", "DirSpnRightOutput"},
}};

// Returns the address of a static table entry, so the pointer stays valid for the program's
// lifetime; codes 10, 11, 17 and any unlisted code give null.
const UsageStems* FindStems(int code)
{
    for (const auto& entry : OutputStems)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

} // namespace XML

int DirectionFromName(const std::string& text)
{
    for (const auto& entry : XML::DirectionNames)
        if (text == entry.name)
            return entry.orientation;
    // An unknown direction text falls back to Backward instead of failing, so a misspelt direction
    // is not reported here.
    return static_cast<int>(Orientation::Backward);
}

int OutputUsageFromName(const std::string& text)
{
    for (const auto& entry : XML::OutputUsageNames)
        if (text == entry.name)
            return entry.code;
    // 0 is the no-usage code, so an unknown name cannot be told apart from no usage.
    return 0;
}
