/*
 * Checks that StringsFor<T>::Get turns each int key from 0 up to one below a kind's entry count
 * into a fixed display text, and throws std::out_of_range naming the value for any other key. The
 * first test walks kTables, where each row pairs a kind's Get with its full ordered list of
 * entries, and probes one key past each end. The second test pins the exact message for chosen
 * out-of-range keys, including INT_MAX and INT_MIN. The third checks that a digit-grouping global
 * locale leaves that message alone. FailureOf turns every outcome into a string, so each check is
 * a plain string comparison whose failure output shows what came back.
 */
#include "CoreData/StringsFor.h"

#include <climits>
#include <gtest/gtest.h>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Getter = std::string (*)(int);

// The message of the std::out_of_range that the lookup throws, or a note why there is none.
std::string FailureOf(Getter get, int value)
{
    // The calls that succeed or throw another exception type are caught here, so they fail the
    // comparison instead of aborting the whole test.
    try {
        // A successful lookup comes back wrapped in a "no failure" note, so the mismatch report
        // shows the text Get returned for a key that should have been rejected.
        return "no failure, got \"" + get(value) + "\"";
    } catch (const std::out_of_range& e) {
        // The message is compared word for word by the callers, so any change to the wording in
        // Get breaks every out-of-range check at once.
        return e.what();
    } catch (...) {
        // Any exception other than std::out_of_range gives this one fixed string, which matches no
        // expected message and so fails the check.
        return "another exception";
    }
}

// One expected lookup: the key passed to Get and the text it must return.
struct Entry {
    // Enumerators and the bool literals convert to int here, with false as 0 and true as 1, so the
    // enumerator values themselves are checked against their position in the list.
    int key;
    // Compared with Get's std::string result by content, not by pointer.
    const char* text;
};

// One row per kind: a label for failure traces, the lookup under test and the full list it must
// produce.
struct KindTable {
    const char* kind;
    // Taking the address as a Getter only compiles if that kind's Get has exactly the signature
    // std::string(int).
    Getter get;
    // An empty list means Get must reject every key, 0 included, as the three material-name rows
    // require.
    std::vector<Entry> entries; // in key order; keys run from 0 without gaps
};

// Every kind with its complete vocabulary. The keys are written as enumerators, so a wrong
// enumerator value shows up as a gap or a misplaced entry.
const KindTable kTables[] = {
    {"AdjustableFloatIncrement", &StringsFor<AdjustableFloatIncrement>::Get, {
        {AdjustableFloatIncrement_Percent5, "5%"},
        {AdjustableFloatIncrement_Percent10, "10%"},
        {AdjustableFloatIncrement_Percent25, "25%"},
        {AdjustableFloatIncrement_Percent50, "50%"},
    }},
    {"AlarmLevel", &StringsFor<AlarmLevel>::Get, {
        {AlarmLevel_Off, "Off"},
        {AlarmLevel_SingleBeep, "Single Beep"},
        {AlarmLevel_ContinuousBeeping, "Continuous Beeping"},
        {AlarmLevel_SteadyTone, "Steady Tone"},
    }},
    {"ArcTempSensorMode", &StringsFor<ArcTempSensorMode>::Get, {
        {ArcTempSensorMode_Off, "Off"},
        {ArcTempSensorMode_Standard, "Standard"},
        {ArcTempSensorMode_Pairing, "Pairing"},
    }},
    {"AugerDirection", &StringsFor<AugerDirection>::Get, {
        {AugerDirection_Forward, "Forward"},
        {AugerDirection_Reverse, "Reverse"},
    }},
    {"AugerReverseValve", &StringsFor<AugerReverseValve>::Get, {
        {AugerReverseValve_Proportional, "Proportional"},
        {AugerReverseValve_Selector, "Selector"},
    }},
    {"AutoLoopMode", &StringsFor<AutoLoopMode>::Get, {
        {AutoLoopMode_Closed, "Closed"},
        {AutoLoopMode_Open, "Open"},
    }},
    {"BlastMode", &StringsFor<BlastMode>::Get, {
        {BlastMode_Time, "Time"},
        {BlastMode_Distance, "Distance"},
    }},
    {"bool", &StringsFor<bool>::Get, {
        {false, "Disabled"},
        {true, "Enabled"},
    }},
    {"CalibUnloadCrossOptions", &StringsFor<CalibUnloadCrossOptions>::Get, {
        {CalibUnloadCrossOptions_Disabled, "Disabled"},
        {CalibUnloadCrossOptions_Cross1, "Cross 1"},
        {CalibUnloadCrossOptions_Cross2, "Cross 2"},
        {CalibUnloadCrossOptions_Cross3, "Cross 3"},
        {CalibUnloadCrossOptions_Cross4, "Cross 4"},
    }},
    {"CameraOrientation", &StringsFor<CameraOrientation>::Get, {
        {CameraOrientation_None, "None"},
        {CameraOrientation_UpsideDown, "Upside Down"},
        {CameraOrientation_HorizontalFlip, "Horizontal Flip"},
        {CameraOrientation_VerticalFlip, "Vertical Flip"},
    }},
    {"CameraTrigger", &StringsFor<CameraTrigger>::Get, {
        {CameraTrigger_Disabled, "Disabled"},
        {CameraTrigger_Enabled, "Enabled"},
    }},
    {"CellCarrier", &StringsFor<CellCarrier>::Get, {
        {CellCarrier_ATT, "AT&T"},
        {CellCarrier_Verizon, "Verizon"},
    }},
    {"CellControlState", &StringsFor<CellControlState>::Get, {
        {CellControlState_StartUp, "Start-up"},
        {CellControlState_Identification, "Identification"},
        {CellControlState_ModeSelect, "Mode Select"},
        {CellControlState_Operation, "Operation"},
        {CellControlState_ProductionTest, "Production Test"},
        {CellControlState_Reset, "Reset"},
        {CellControlState_CellOff, "Cell Off"},
    }},
    {"CellOperationState", &StringsFor<CellOperationState>::Get, {
        {CellOperationState_Inactive, "Inactive"},
        {CellOperationState_Waiting, "Waiting"},
        {CellOperationState_Initialization, "Initialization"},
        {CellOperationState_InitIPNetwork, "Init IP Network"},
        {CellOperationState_NetRegWait, "NetReg Wait"},
        {CellOperationState_NetRegReady, "NetReg Ready"},
    }},
    {"CellRegistrationState", &StringsFor<CellRegistrationState>::Get, {
        {CellRegistrationState_NotRegistered, "Not Registered"},
        {CellRegistrationState_RegisteredHome, "Registered (Home)"},
        {CellRegistrationState_Searching, "Searching"},
        {CellRegistrationState_Denied, "Denied"},
        {CellRegistrationState_Unknown, "Unknown"},
        {CellRegistrationState_RegisteredRoaming, "Registered (Roaming)"},
        {CellRegistrationState_Undefined6, "Undefined"},
        {CellRegistrationState_Undefined7, "Undefined"},
        {CellRegistrationState_EmergencyService, "Emergency Service"},
    }},
    {"ConnectionState", &StringsFor<ConnectionState>::Get, {
        {ConnectionState_Disconnected, "Disconnected"},
        {ConnectionState_Connected, "Connected"},
    }},
    {"DatabaseFieldType", &StringsFor<DatabaseFieldType>::Get, {
        {DatabaseFieldType_Datetime, "Datetime"},
        {DatabaseFieldType_Bigint, "Bigint"},
        {DatabaseFieldType_Int, "Int"},
        {DatabaseFieldType_Bit, "Bit"},
        {DatabaseFieldType_Float, "Float"},
        {DatabaseFieldType_Varchar5, "Varchar(5)"},
        {DatabaseFieldType_Varchar6, "Varchar(6)"},
        {DatabaseFieldType_Varchar8, "Varchar(8)"},
        {DatabaseFieldType_Varchar10, "Varchar(10)"},
        {DatabaseFieldType_Char1, "Char(1)"},
        {DatabaseFieldType_Char2, "Char(2)"},
        {DatabaseFieldType_Char3, "Char(3)"},
    }},
    {"DataLoggingClearDataOptions", &StringsFor<DataLoggingClearDataOptions>::Get, {
        {NO_CLEAR, "NO_CLEAR"},
        {CLEAR_SYSTEM_CURRENT, "CLEAR_SYSTEM_CURRENT"},
        {CLEAR_SYSTEM_SEASON, "CLEAR_SYSTEM_SEASON"},
        {CLEAR_DRIVER_CURRENT, "CLEAR_DRIVER_CURRENT"},
        {CLEAR_DRIVER_SEASON, "CLEAR_DRIVER_SEASON"},
    }},
    {"DiagTransferStatus", &StringsFor<DiagTransferStatus>::Get, {
        {DiagTransferStatus_Inactive, "Inactive"},
        {DiagTransferStatus_Packaging, "Packaging"},
        {DiagTransferStatus_Transferring, "Transferring"},
        {DiagTransferStatus_DoneSuccess, "Done-Success"},
        {DiagTransferStatus_DoneFail, "Done-Fail"},
    }},
    {"DirectionalSpinnerHeight_english", &StringsFor<DirectionalSpinnerHeight_english>::Get, {
        {DirectionalSpinnerHeight_english_In12, "12 in"},
        {DirectionalSpinnerHeight_english_In18, "18 in"},
        {DirectionalSpinnerHeight_english_In24, "24 in"},
        {DirectionalSpinnerHeight_english_In30, "30 in"},
        {DirectionalSpinnerHeight_english_In36, "36 in"},
    }},
    {"DirectionalSpinnerHeight_metric", &StringsFor<DirectionalSpinnerHeight_metric>::Get, {
        {DirectionalSpinnerHeight_metric_Cm30_48, "30.48 cm"},
        {DirectionalSpinnerHeight_metric_Cm45_72, "45.72 cm"},
        {DirectionalSpinnerHeight_metric_Cm60_96, "60.96 cm"},
        {DirectionalSpinnerHeight_metric_Cm76_20, "76.20 cm"},
        {DirectionalSpinnerHeight_metric_Cm91_44, "91.44 cm"},
    }},
    {"DisplayResetExp", &StringsFor<DisplayResetExp>::Get, {
        {DisplayResetExp_Unknown, "Unknown"},
        {DisplayResetExp_PicPowerOn, "PIC - POR"},
        {DisplayResetExp_PicBrownOut, "PIC Brown-out"},
        {DisplayResetExp_PicSoftwareReset, "PIC SW Reset"},
        {DisplayResetExp_PicMasterClear, "PIC Master Clear"},
        {DisplayResetExp_PicWatchdog, "PIC Watchdog"},
        {DisplayResetExp_PicResetTrap, "PIC Reset Trap"},
        {DisplayResetExp_PicIllegalOpcode, "PIC Illegal Opcode"},
        {DisplayResetExp_PicClockFailure, "PIC Clock Failure"},
        {DisplayResetExp_DashkeyActivated, "Dashkey Activated"},
        {DisplayResetExp_CellWakeup, "Cell Wakeup"},
        {DisplayResetExp_I2CCommWatchdog, "I2C Comm Watchdog"},
    }},
    {"ErrorOptions", &StringsFor<ErrorOptions>::Get, {
        {ErrorOptions_Warn, "Warn"},
        {ErrorOptions_WarnAndAlarm, "Warn and Alarm"},
    }},
    {"EventDataTableName", &StringsFor<EventDataTableName>::Get, {
        {EventDataTableName_Event, "Event"},
        {EventDataTableName_Granular, "Granular"},
        {EventDataTableName_Direct, "Direct"},
        {EventDataTableName_DustControl, "DustControl"},
    }},
    {"EventLogging_LoopMode", &StringsFor<EventLogging_LoopMode>::Get, {
        {EventLogging_LoopMode_Closed, "C"},
        {EventLogging_LoopMode_Open, "O"},
        {EventLogging_LoopMode_Manual, "M"},
        {EventLogging_LoopMode_OnOff, "M"},
    }},
    {"EventLogging_UnitSystem", &StringsFor<EventLogging_UnitSystem>::Get, {
        {EventLogging_UnitSystem_Metric, "M"},
        {EventLogging_UnitSystem_English, "E"},
    }},
    {"EventStringType", &StringsFor<EventStringType>::Get, {
        {EventStringType_ST, "%ST"},
        {EventStringType_TP, "%TP"},
        {EventStringType_XZ, "%XZ"},
    }},
    {"ExtendedLoopMode", &StringsFor<ExtendedLoopMode>::Get, {
        {ExtendedLoopMode_Closed, "Closed"},
        {ExtendedLoopMode_Open, "Open"},
        {ExtendedLoopMode_Manual, "Manual"},
        {ExtendedLoopMode_OnOff, "On/Off"},
    }},
    {"GateMode", &StringsFor<GateMode>::Get, {
        {GateMode_Center, "Center"},
        {GateMode_OffCenter, "Off-Center"},
    }},
    {"GateType", &StringsFor<GateType>::Get, {
        {GateType_None, "None"},
        {GateType_Adjustable, "Adjustable"},
        {GateType_TwoPosition, "Two Position"},
    }},
    {"GeneratingReportCodes", &StringsFor<GeneratingReportCodes>::Get, {
        {GeneratingReportCodes_IDLE, "IDLE"},
        {GeneratingReportCodes_GENERATING_REPORT, "GENERATING_REPORT"},
        {GeneratingReportCodes_REPORT_DONE, "REPORT_DONE"},
        {GeneratingReportCodes_ERROR, "ERROR"},
        {GeneratingReportCodes_ERROR_CLEARED, "ERROR_CLEARED"},
    }},
    {"InputLatchMode", &StringsFor<InputLatchMode>::Get, {
        {InputLatchMode_Momentary, "Momentary"},
        {InputLatchMode_Latched, "Latched"},
    }},
    {"J1939BaudRate", &StringsFor<J1939BaudRate>::Get, {
        {J1939BaudRate_Kbps250, "250 kbps"},
        {J1939BaudRate_Kbps500, "500 kbps"},
    }},
    {"LiquidSystemType", &StringsFor<LiquidSystemType>::Get, {
        {LiquidSystemType_Disabled, "Disabled"},
        {LiquidSystemType_Prewet, "Prewet"},
        {LiquidSystemType_Direct, "Direct"},
        {LiquidSystemType_PrewetDirect, "Prewet/Direct"},
        {LiquidSystemType_SharedTankPrewetDirect, "Shared Tank (Prewet/Direct)"},
    }},
    {"LoopMode", &StringsFor<LoopMode>::Get, {
        {LoopMode_Closed, "Closed"},
        {LoopMode_Open, "Open"},
        {LoopMode_Manual, "Manual"},
    }},
    {"LowLiquid", &StringsFor<LowLiquid>::Get, {
        {LowLiquid_Warn, "Warn"},
        {LowLiquid_WarnDisable, "Warn & Disable"},
    }},
    {"LowMaterial", &StringsFor<LowMaterial>::Get, {
        {LowMaterial_Off, "Off"},
        {LowMaterial_Warn, "Warn"},
        {LowMaterial_WarnWithoutTotals, "Warn w/o Totals"},
    }},
    {"OTA_FileType", &StringsFor<OTA_FileType>::Get, {
        {OTA_FileType_None, "None"},
        {OTA_FileType_DiagLog, "Diag Log"},
        {OTA_FileType_Image, "Image"},
        {OTA_FileType_Video, "Video"},
    }},
    {"OutputErrorCode", &StringsFor<OutputErrorCode>::Get, {
        {OutputErrorCode_NO_ERROR, "NO_ERROR"},
        {OutputErrorCode_SHORT, "SHORT"},
        {OutputErrorCode_OPEN, "OPEN"},
        {OutputErrorCode_GENERAL, "GENERAL"},
    }},
    {"OutputType", &StringsFor<OutputType>::Get, {
        {OutputType_Error, "Error"},
        {OutputType_OnOff, "OnOff"},
        {OutputType_Switch, "Switch"},
        {OutputType_Joystick, "Joystick"},
        {OutputType_AugerForward, "AugerForward"},
        {OutputType_AugerReverse, "AugerReverse"},
        {OutputType_Prewet, "Prewet"},
        {OutputType_Direct, "Direct"},
        {OutputType_DustControl, "DustControl"},
        {OutputType_Herbicide, "Herbicide"},
        {OutputType_Spinner1, "Spinner1"},
        {OutputType_Spinner2, "Spinner2"},
        {OutputType_Spinner3, "Spinner3"},
        {OutputType_Spinner4, "Spinner4"},
        {OutputType_CrossAuger1, "CrossAuger1"},
        {OutputType_CrossAuger2, "CrossAuger2"},
        {OutputType_CrossAuger3, "CrossAuger3"},
        {OutputType_CrossAuger4, "CrossAuger4"},
        {OutputType_TowPlowAuger, "TowPlowAuger"},
        {OutputType_TowPlowPrewet, "TowPlowPrewet"},
        {OutputType_TowPlowSpinner, "TowPlowSpinner"},
        {OutputType_TowPlowDirect, "TowPlowDirect"},
    }},
    {"OverspeedAlarm", &StringsFor<OverspeedAlarm>::Get, {
        {OverspeedAlarm_Off, "Off"},
        {OverspeedAlarm_Spreading, "Spreading"},
        {OverspeedAlarm_Always, "Always"},
    }},
    {"ParentFunction", &StringsFor<ParentFunction>::Get, {
        {ParentFunction_Disabled, "Disabled"},
        {ParentFunction_AugerForward, "Auger Forward"},
        {ParentFunction_AugerReverse, "Auger Reverse"},
        {ParentFunction_Auger, "Auger"},
        {ParentFunction_Cross1Left, "Cross 1 (Left)"},
        {ParentFunction_Cross2Right, "Cross 2 (Right)"},
        {ParentFunction_Cross1Or2, "Cross 1 or 2"},
        {ParentFunction_Cross3Left, "Cross 3 (Left)"},
        {ParentFunction_Cross4Right, "Cross 4 (Right)"},
        {ParentFunction_Cross3Or4, "Cross 3 or 4"},
        {ParentFunction_AugerDirect, "Auger / Direct"},
    }},
    {"PrewetDriveType", &StringsFor<PrewetDriveType>::Get, {
        {PrewetDriveType_Standard, "Standard"},
        {PrewetDriveType_AugerExhaust, "Auger Exhaust"},
    }},
    {"ReportType", &StringsFor<ReportType>::Get, {
        {ReportType_SummaryReport, "Summary Report"},
        {ReportType_DetailedReport, "Detailed Report"},
    }},
    {"ScaleType", &StringsFor<ScaleType>::Get, {
        {ScaleType_PortableScale, "Portable Scale"},
        {ScaleType_TruckScale, "Truck Scale"},
    }},
    {"SleepTime", &StringsFor<SleepTime>::Get, {
        {SleepTime_Disabled, "Disabled"},
        {SleepTime_Minutes15, "15 Min"},
        {SleepTime_Minutes30, "30 Min"},
        {SleepTime_Hours1, "1 Hour"},
        {SleepTime_Hours2, "2 Hours"},
        {SleepTime_Hours4, "4 Hours"},
        {SleepTime_Hours6, "6 Hours"},
        {SleepTime_Hours8, "8 Hours"},
    }},
    {"SpeedometerSensitivity", &StringsFor<SpeedometerSensitivity>::Get, {
        {SpeedometerSensitivity_High, "High"},
        {SpeedometerSensitivity_Low, "Low"},
        {SpeedometerSensitivity_Custom, "Custom"},
    }},
    {"SpeedometerType", &StringsFor<SpeedometerType>::Get, {
        {SpeedometerType_Electronic, "Electronic"},
        {SpeedometerType_Mechanical, "Mechanical"},
        {SpeedometerType_J1939, "J1939"},
    }},
    {"SpinnerType", &StringsFor<SpinnerType>::Get, {
        {SpinnerType_Normal, "Normal"},
        {SpinnerType_DirectionalClosed, "Directional (Closed)"},
        {SpinnerType_DirectionalManual, "Directional (Manual)"},
    }},
    {"SurfaceCondition", &StringsFor<SurfaceCondition>::Get, {
        {SurfaceCondition_Error, "Error"},
        {SurfaceCondition_Dry, "Dry"},
        {SurfaceCondition_Moist, "Moist"},
        {SurfaceCondition_Wet, "Wet"},
        {SurfaceCondition_Invalid4, "INVALID VALUE"},
        {SurfaceCondition_Invalid5, "INVALID VALUE"},
        {SurfaceCondition_Snowy, "Snowy"},
        {SurfaceCondition_Icy, "Icy"},
        {SurfaceCondition_Invalid8, "INVALID VALUE"},
        {SurfaceCondition_Slushy, "Slushy"},
    }},
    {"TemperatureSensorType", &StringsFor<TemperatureSensorType>::Get, {
        {TemperatureSensorType_None, "None"},
        {TemperatureSensorType_RoadTemperature, "Road Temperature"},
        {TemperatureSensorType_VaisalaAirRoad, "Vaisala Air/Road"},
        {TemperatureSensorType_Wired, "Wired Sensor"},
        {TemperatureSensorType_Wireless, "Wireless Sensor"},
        {TemperatureSensorType_VaisalaMD30, "Vaisala MD30"},
    }},
    {"TimeZone", &StringsFor<TimeZone>::Get, {
        {TimeZone_CanadaAtlantic, "Canada/Atlantic"},
        {TimeZone_CanadaCentral, "Canada/Central"},
        {TimeZone_CanadaEastern, "Canada/Eastern"},
        {TimeZone_CanadaMountain, "Canada/Mountain"},
        {TimeZone_CanadaNewfoundland, "Canada/Newfoundland"},
        {TimeZone_CanadaPacific, "Canada/Pacific"},
        {TimeZone_CanadaSaskatchewan, "Canada/Saskatchewan"},
        {TimeZone_USAlaska, "US/Alaska"},
        {TimeZone_USArizona, "US/Arizona"},
        {TimeZone_USCentral, "US/Central"},
        {TimeZone_USEastern, "US/Eastern"},
        {TimeZone_USMountain, "US/Mountain"},
        {TimeZone_USPacific, "US/Pacific"},
    }},
    {"TotalsPeriod", &StringsFor<TotalsPeriod>::Get, {
        {DAILY, "DAILY"},
        {SEASON, "SEASON"},
        {CURRENT, "CURRENT"},
    }},
    {"TowPlowEnabledSpinners", &StringsFor<TowPlowEnabledSpinners>::Get, {
        {TowPlowEnabledSpinners_None, "None"},
        {TowPlowEnabledSpinners_TruckOnly, "Truck Only"},
        {TowPlowEnabledSpinners_TowPlowOnly, "Tow Plow Only"},
        {TowPlowEnabledSpinners_TruckTowPlow, "Truck & Tow Plow"},
    }},
    {"TwoPositionGate", &StringsFor<TwoPositionGate>::Get, {
        {TwoPositionGate_Low, "Low"},
        {TwoPositionGate_High, "High"},
    }},
    {"UnitSystem", &StringsFor<UnitSystem>::Get, {
        {UnitSystem_Metric, "Metric"},
        {UnitSystem_English, "English"},
    }},
    {"WiredEventLoggingMode", &StringsFor<WiredEventLoggingMode>::Get, {
        {WiredEventLoggingMode_Disabled, "Disabled"},
        {WiredEventLoggingMode_VarnokeQTS, "Varnoke® QTS"},
        {WiredEventLoggingMode_AVL, "AVL"},
    }},
    {"WirelessEventLoggingMode", &StringsFor<WirelessEventLoggingMode>::Get, {
        {WirelessEventLoggingMode_Disabled, "Disabled"},
        {WirelessEventLoggingMode_VarnokeQTS, "Varnoke® QTS"},
    }},
    {"DirectMaterialName", &StringsFor<DirectMaterialName>::Get, {}},
    {"GranularMaterialName", &StringsFor<GranularMaterialName>::Get, {}},
    {"PrewetMaterialName", &StringsFor<PrewetMaterialName>::Get, {}},
};

// Builds the expected failure message with std::to_string, which writes plain decimal digits with
// a leading minus and no separators: -1 gives "StringsFor::Get(int): value -1 not in series".
std::string NotInSeries(int value)
{
    return "StringsFor::Get(int): value " + std::to_string(value) + " not in series";
}

// Checks each kind in both directions: every listed key yields its text, and the keys just outside
// the list are rejected.
TEST(StringsFor, EveryKindHasExactlyItsTexts)
{
    // Pins the row count, so a row that is dropped or added without this number changing fails
    // here instead of passing unnoticed.
    EXPECT_EQ(std::size(kTables), 61u);
    for (const auto& table : kTables) {
        // Every failure inside this iteration is tagged with the kind name, since the same key and
        // text can appear in many kinds.
        SCOPED_TRACE(table.kind);
        // The list size is cast to int because keys and Get's parameter are int; it is also the
        // first key past the end.
        const int size = static_cast<int>(table.entries.size());
        // The loop index is the expected key, so entry.key == key checks both that the enumerator
        // has that value and that the entries are in order without gaps.
        for (int key = 0; key < size; ++key) {
            const Entry& entry = table.entries[key];
            // The entry text is streamed into the failure, so a wrong enumerator value is reported
            // with the entry it belongs to.
            EXPECT_EQ(entry.key, key) << entry.text;
            // Duplicate texts, such as the two "Undefined" entries of CellRegistrationState or the
            // two "M" entries of EventLogging_LoopMode, are checked key by key like any other.
            EXPECT_EQ(table.get(entry.key), entry.text);
        }
        // Nothing beyond either end of the series.
        EXPECT_EQ(FailureOf(table.get, size), NotInSeries(size));
        // -1 is the first key below 0 and is checked for every kind, so Get must not accept
        // negative keys on any row.
        EXPECT_EQ(FailureOf(table.get, -1), NotInSeries(-1));
    }
}

// Out-of-range keys, each one just past a list end, in an empty list or at the limits of int, must
// give a message that carries the key unchanged.
TEST(StringsFor, ValuesOutsideTheSeriesFailWithTheirNumber)
{
    // The messages are written out in full here rather than built with NotInSeries, so this test
    // also pins the message format on its own terms.
    struct Case {
        // The lookup under test; several cases share a kind so that different out-of-range keys
        // can be compared against it.
        Getter get;
        // 22, 2, 10 and 5 are each one past the last key of their kind; 0 is the first key of an
        // empty kind.
        int value;
        // INT_MIN must appear with all its digits, -2147483648, so the conversion in Get must
        // handle the most negative int without trouble.
        const char* message;
    } cases[] = {
        {&StringsFor<OutputType>::Get, 22, "StringsFor::Get(int): value 22 not in series"},
        {&StringsFor<OutputType>::Get, -1, "StringsFor::Get(int): value -1 not in series"},
        {&StringsFor<bool>::Get, 2, "StringsFor::Get(int): value 2 not in series"},
        {&StringsFor<SurfaceCondition>::Get, 10, "StringsFor::Get(int): value 10 not in series"},
        {&StringsFor<DataLoggingClearDataOptions>::Get, 5, "StringsFor::Get(int): value 5 not in series"},
        {&StringsFor<DirectMaterialName>::Get, 0, "StringsFor::Get(int): value 0 not in series"},
        {&StringsFor<GranularMaterialName>::Get, 0, "StringsFor::Get(int): value 0 not in series"},
        {&StringsFor<PrewetMaterialName>::Get, 0, "StringsFor::Get(int): value 0 not in series"},
        {&StringsFor<TimeZone>::Get, INT_MAX, "StringsFor::Get(int): value 2147483647 not in series"},
        {&StringsFor<TimeZone>::Get, INT_MIN, "StringsFor::Get(int): value -2147483648 not in series"},
    };
    // Each case runs independently; a failure in one does not stop the rest from being checked.
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOf(c.get, c.value), c.message);
    }
    // A failed lookup leaves the table as it was.
    EXPECT_EQ(StringsFor<OutputType>::Get(21), "TowPlowDirect");
    // Repeating the failing lookup must give the same message, so the rejection does not depend on
    // earlier calls.
    EXPECT_EQ(FailureOf(&StringsFor<OutputType>::Get, 22), NotInSeries(22));
}

// A global locale that groups digits must not change the number in the message.
TEST(StringsFor, MessageNumberIsNeverGrouped)
{
    // A numpunct facet that puts ',' between every group of three digits; a stream using it writes
    // 1234567 as "1,234,567".
    struct Grouping : std::numpunct<char> {
        // The separator is only inserted when do_grouping returns a non-empty pattern, which the
        // next override provides.
        char do_thousands_sep() const override { return ','; }
        // "\3" means groups of three digits, repeated for all the higher groups.
        std::string do_grouping() const override { return "\3"; }
    };
    // std::locale::global installs the grouping locale and returns the old one; the locale takes
    // ownership of the new facet, and only numpunct differs from the classic locale.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Grouping));
    // Any stream inside Get that uses the default global locale would now write -1234567 as
    // "-1,234,567".
    const std::string message = FailureOf(&StringsFor<OutputType>::Get, -1234567);
    // The old locale is restored straight after the single lookup, so the grouping touches nothing
    // else, including later tests in the same process.
    std::locale::global(previous);
    // Seven digits is enough to trigger two group separators if the message used the global
    // locale.
    EXPECT_EQ(message, "StringsFor::Get(int): value -1234567 not in series");
}

} // namespace
