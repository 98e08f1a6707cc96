/*
 * Turns an integer value of one of the listed kinds into its display or log text. Each kind has a
 * TableOf overload, chosen at compile time by an empty KindTag, that holds a function-local
 * int-to-text map built once by Build from literal pairs. StringsFor<Kind>::Get picks that table
 * and hands it to Lookup, which returns a copy of the text or throws std::out_of_range for a value
 * the table lacks. The explicit instantiations give Get a definition for each kind, and a static
 * object forces all but three tables to be built before main.
 */
#include "CoreData/StringsFor.h"

#include <initializer_list>
#include <locale>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

using Table = std::map<int, std::string>;

// Carries Kind only so that overload resolution can pick a TableOf. No Kind value is ever made, so
// Kind need not be an enum; bool is one of the kinds.
template <typename Kind>
struct KindTag {};

// One literal entry of a table; as an aggregate it lets each table list its entries as {key,
// text}.
struct Pair {
    // An int, so unscoped enumerators and bool convert into it; an enumerator of a scoped enum
    // would not compile here.
    int key;
    // Borrowed only while Build runs, because emplace copies it into the table's own std::string,
    // so a literal is enough; it must not be null.
    const char* text;
};

// Builds a map from the pairs, which may come in any key order since the map sorts them. For a
// repeated key, emplace leaves the first text in place and drops the later one.
Table Build(std::initializer_list<Pair> pairs)
{
    Table table;
    for (const Pair& pair : pairs) {
        table.emplace(pair.key, pair.text);
    }
    // Returned by value, so the receiving static is move-constructed or built in place and the
    // local map is not copied.
    return table;
}

// Each table is a function-local constant, so it exists before its first lookup whatever the
// order in which the program's static objects are built.

const Table& TableOf(KindTag<AdjustableFloatIncrement>)
{
    // Function-local static: it is built once, on the first call to this overload. If two threads
    // make that first call together, C++ has one of them build it while the other waits for the
    // result.
    static const Table table = Build({
        {AdjustableFloatIncrement_Percent5, "5%"},
        {AdjustableFloatIncrement_Percent10, "10%"},
        {AdjustableFloatIncrement_Percent25, "25%"},
        {AdjustableFloatIncrement_Percent50, "50%"},
    });
    // Returns the static itself, not a copy; the reference stays valid until the program's statics
    // are destroyed at exit.
    return table;
}

const Table& TableOf(KindTag<AlarmLevel>)
{
    // Get(AlarmLevel_SteadyTone) finds the last pair and returns "Steady Tone"; an int that
    // matches none of the four enumerators throws.
    static const Table table = Build({
        {AlarmLevel_Off, "Off"},
        {AlarmLevel_SingleBeep, "Single Beep"},
        {AlarmLevel_ContinuousBeeping, "Continuous Beeping"},
        {AlarmLevel_SteadyTone, "Steady Tone"},
    });
    return table;
}

const Table& TableOf(KindTag<ArcTempSensorMode>)
{
    static const Table table = Build({
        {ArcTempSensorMode_Off, "Off"},
        {ArcTempSensorMode_Standard, "Standard"},
        {ArcTempSensorMode_Pairing, "Pairing"},
    });
    return table;
}

const Table& TableOf(KindTag<AugerDirection>)
{
    static const Table table = Build({
        {AugerDirection_Forward, "Forward"},
        {AugerDirection_Reverse, "Reverse"},
    });
    return table;
}

const Table& TableOf(KindTag<AugerReverseValve>)
{
    static const Table table = Build({
        {AugerReverseValve_Proportional, "Proportional"},
        {AugerReverseValve_Selector, "Selector"},
    });
    return table;
}

const Table& TableOf(KindTag<AutoLoopMode>)
{
    // Closed and Open only; LoopMode's table adds Manual, and ExtendedLoopMode's adds On/Off as
    // well.
    static const Table table = Build({
        {AutoLoopMode_Closed, "Closed"},
        {AutoLoopMode_Open, "Open"},
    });
    return table;
}

const Table& TableOf(KindTag<BlastMode>)
{
    static const Table table = Build({
        {BlastMode_Time, "Time"},
        {BlastMode_Distance, "Distance"},
    });
    return table;
}

const Table& TableOf(KindTag<bool>)
{
    // false and true become keys 0 and 1, so Get(0) gives "Disabled" and Get(1) gives "Enabled".
    // Get(2) throws, even though 2 would be true as a bool.
    static const Table table = Build({
        {false, "Disabled"},
        {true, "Enabled"},
    });
    return table;
}

const Table& TableOf(KindTag<CalibUnloadCrossOptions>)
{
    static const Table table = Build({
        {CalibUnloadCrossOptions_Disabled, "Disabled"},
        {CalibUnloadCrossOptions_Cross1, "Cross 1"},
        {CalibUnloadCrossOptions_Cross2, "Cross 2"},
        {CalibUnloadCrossOptions_Cross3, "Cross 3"},
        {CalibUnloadCrossOptions_Cross4, "Cross 4"},
    });
    return table;
}

const Table& TableOf(KindTag<CameraOrientation>)
{
    static const Table table = Build({
        {CameraOrientation_None, "None"},
        {CameraOrientation_UpsideDown, "Upside Down"},
        {CameraOrientation_HorizontalFlip, "Horizontal Flip"},
        {CameraOrientation_VerticalFlip, "Vertical Flip"},
    });
    return table;
}

const Table& TableOf(KindTag<CameraTrigger>)
{
    // Uses the same two texts as the bool table, but under this kind's own enumerator values,
    // which need not be 0 and 1.
    static const Table table = Build({
        {CameraTrigger_Disabled, "Disabled"},
        {CameraTrigger_Enabled, "Enabled"},
    });
    return table;
}

const Table& TableOf(KindTag<CellCarrier>)
{
    static const Table table = Build({
        {CellCarrier_ATT, "AT&T"},
        {CellCarrier_Verizon, "Verizon"},
    });
    return table;
}

const Table& TableOf(KindTag<CellControlState>)
{
    static const Table table = Build({
        {CellControlState_StartUp, "Start-up"},
        {CellControlState_Identification, "Identification"},
        {CellControlState_ModeSelect, "Mode Select"},
        {CellControlState_Operation, "Operation"},
        {CellControlState_ProductionTest, "Production Test"},
        {CellControlState_Reset, "Reset"},
        {CellControlState_CellOff, "Cell Off"},
    });
    return table;
}

const Table& TableOf(KindTag<CellOperationState>)
{
    static const Table table = Build({
        {CellOperationState_Inactive, "Inactive"},
        {CellOperationState_Waiting, "Waiting"},
        {CellOperationState_Initialization, "Initialization"},
        {CellOperationState_InitIPNetwork, "Init IP Network"},
        {CellOperationState_NetRegWait, "NetReg Wait"},
        {CellOperationState_NetRegReady, "NetReg Ready"},
    });
    return table;
}

const Table& TableOf(KindTag<CellRegistrationState>)
{
    // Two keys share "Undefined", so that text does not identify one state; each key still has its
    // own entry, and neither lookup throws.
    static const Table table = Build({
        {CellRegistrationState_NotRegistered, "Not Registered"},
        {CellRegistrationState_RegisteredHome, "Registered (Home)"},
        {CellRegistrationState_Searching, "Searching"},
        {CellRegistrationState_Denied, "Denied"},
        {CellRegistrationState_Unknown, "Unknown"},
        {CellRegistrationState_RegisteredRoaming, "Registered (Roaming)"},
        {CellRegistrationState_Undefined6, "Undefined"},
        {CellRegistrationState_Undefined7, "Undefined"},
        {CellRegistrationState_EmergencyService, "Emergency Service"},
    });
    return table;
}

const Table& TableOf(KindTag<ConnectionState>)
{
    static const Table table = Build({
        {ConnectionState_Disconnected, "Disconnected"},
        {ConnectionState_Connected, "Connected"},
    });
    return table;
}

const Table& TableOf(KindTag<DatabaseFieldType>)
{
    // Sized types carry their size in parentheses, as in "Varchar(10)". Each size is a key of its
    // own, not one type with a size.
    static const Table table = Build({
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
    });
    return table;
}

const Table& TableOf(KindTag<DataLoggingClearDataOptions>)
{
    // The texts are the enumerator names themselves, with no prefix to strip:
    // Get(CLEAR_DRIVER_SEASON) returns "CLEAR_DRIVER_SEASON".
    static const Table table = Build({
        {NO_CLEAR, "NO_CLEAR"},
        {CLEAR_SYSTEM_CURRENT, "CLEAR_SYSTEM_CURRENT"},
        {CLEAR_SYSTEM_SEASON, "CLEAR_SYSTEM_SEASON"},
        {CLEAR_DRIVER_CURRENT, "CLEAR_DRIVER_CURRENT"},
        {CLEAR_DRIVER_SEASON, "CLEAR_DRIVER_SEASON"},
    });
    return table;
}

const Table& TableOf(KindTag<DiagTransferStatus>)
{
    static const Table table = Build({
        {DiagTransferStatus_Inactive, "Inactive"},
        {DiagTransferStatus_Packaging, "Packaging"},
        {DiagTransferStatus_Transferring, "Transferring"},
        {DiagTransferStatus_DoneSuccess, "Done-Success"},
        {DiagTransferStatus_DoneFail, "Done-Fail"},
    });
    return table;
}

const Table& TableOf(KindTag<DirectionalSpinnerHeight_english>)
{
    // Inch texts; the metric table below holds the same five heights in centimetres, in the same
    // order.
    static const Table table = Build({
        {DirectionalSpinnerHeight_english_In12, "12 in"},
        {DirectionalSpinnerHeight_english_In18, "18 in"},
        {DirectionalSpinnerHeight_english_In24, "24 in"},
        {DirectionalSpinnerHeight_english_In30, "30 in"},
        {DirectionalSpinnerHeight_english_In36, "36 in"},
    });
    return table;
}

const Table& TableOf(KindTag<DirectionalSpinnerHeight_metric>)
{
    // Each text is the matching english height at 2.54 cm per inch. For example, 12 in × 2.54
    // gives 30.48 cm and 36 in × 2.54 gives 91.44 cm, so the two tables list matching heights.
    static const Table table = Build({
        {DirectionalSpinnerHeight_metric_Cm30_48, "30.48 cm"},
        {DirectionalSpinnerHeight_metric_Cm45_72, "45.72 cm"},
        {DirectionalSpinnerHeight_metric_Cm60_96, "60.96 cm"},
        {DirectionalSpinnerHeight_metric_Cm76_20, "76.20 cm"},
        {DirectionalSpinnerHeight_metric_Cm91_44, "91.44 cm"},
    });
    return table;
}

const Table& TableOf(KindTag<DisplayResetExp>)
{
    // Twelve entries, with Unknown as an ordinary key; only a value with no pair at all throws.
    static const Table table = Build({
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
    });
    return table;
}

const Table& TableOf(KindTag<ErrorOptions>)
{
    static const Table table = Build({
        {ErrorOptions_Warn, "Warn"},
        {ErrorOptions_WarnAndAlarm, "Warn and Alarm"},
    });
    return table;
}

const Table& TableOf(KindTag<EventDataTableName>)
{
    static const Table table = Build({
        {EventDataTableName_Event, "Event"},
        {EventDataTableName_Granular, "Granular"},
        {EventDataTableName_Direct, "Direct"},
        {EventDataTableName_DustControl, "DustControl"},
    });
    return table;
}

const Table& TableOf(KindTag<EventLogging_LoopMode>)
{
    // Manual and OnOff both map to "M", so the text alone cannot say which of the two it came
    // from; ExtendedLoopMode's table keeps them apart.
    static const Table table = Build({
        {EventLogging_LoopMode_Closed, "C"},
        {EventLogging_LoopMode_Open, "O"},
        {EventLogging_LoopMode_Manual, "M"},
        {EventLogging_LoopMode_OnOff, "M"},
    });
    return table;
}

const Table& TableOf(KindTag<EventLogging_UnitSystem>)
{
    // Uses one-letter codes like the loop-mode table above: Get(EventLogging_UnitSystem_English)
    // returns "E".
    static const Table table = Build({
        {EventLogging_UnitSystem_Metric, "M"},
        {EventLogging_UnitSystem_English, "E"},
    });
    return table;
}

const Table& TableOf(KindTag<EventStringType>)
{
    // The % is part of each stored text and is returned unchanged: Get(EventStringType_TP) gives
    // "%TP".
    static const Table table = Build({
        {EventStringType_ST, "%ST"},
        {EventStringType_TP, "%TP"},
        {EventStringType_XZ, "%XZ"},
    });
    return table;
}

const Table& TableOf(KindTag<ExtendedLoopMode>)
{
    static const Table table = Build({
        {ExtendedLoopMode_Closed, "Closed"},
        {ExtendedLoopMode_Open, "Open"},
        {ExtendedLoopMode_Manual, "Manual"},
        {ExtendedLoopMode_OnOff, "On/Off"},
    });
    return table;
}

const Table& TableOf(KindTag<GateMode>)
{
    static const Table table = Build({
        {GateMode_Center, "Center"},
        {GateMode_OffCenter, "Off-Center"},
    });
    return table;
}

const Table& TableOf(KindTag<GateType>)
{
    static const Table table = Build({
        {GateType_None, "None"},
        {GateType_Adjustable, "Adjustable"},
        {GateType_TwoPosition, "Two Position"},
    });
    return table;
}

const Table& TableOf(KindTag<GeneratingReportCodes>)
{
    // The texts are the enumerator suffixes as written: Get(GeneratingReportCodes_ERROR_CLEARED)
    // returns "ERROR_CLEARED".
    static const Table table = Build({
        {GeneratingReportCodes_IDLE, "IDLE"},
        {GeneratingReportCodes_GENERATING_REPORT, "GENERATING_REPORT"},
        {GeneratingReportCodes_REPORT_DONE, "REPORT_DONE"},
        {GeneratingReportCodes_ERROR, "ERROR"},
        {GeneratingReportCodes_ERROR_CLEARED, "ERROR_CLEARED"},
    });
    return table;
}

const Table& TableOf(KindTag<InputLatchMode>)
{
    static const Table table = Build({
        {InputLatchMode_Momentary, "Momentary"},
        {InputLatchMode_Latched, "Latched"},
    });
    return table;
}

const Table& TableOf(KindTag<J1939BaudRate>)
{
    // Each text gives the rate with its unit: Get(J1939BaudRate_Kbps500) returns "500 kbps".
    static const Table table = Build({
        {J1939BaudRate_Kbps250, "250 kbps"},
        {J1939BaudRate_Kbps500, "500 kbps"},
    });
    return table;
}

const Table& TableOf(KindTag<LiquidSystemType>)
{
    // "Prewet/Direct" and "Shared Tank (Prewet/Direct)" are separate keys with separate texts.
    static const Table table = Build({
        {LiquidSystemType_Disabled, "Disabled"},
        {LiquidSystemType_Prewet, "Prewet"},
        {LiquidSystemType_Direct, "Direct"},
        {LiquidSystemType_PrewetDirect, "Prewet/Direct"},
        {LiquidSystemType_SharedTankPrewetDirect, "Shared Tank (Prewet/Direct)"},
    });
    return table;
}

const Table& TableOf(KindTag<LoopMode>)
{
    static const Table table = Build({
        {LoopMode_Closed, "Closed"},
        {LoopMode_Open, "Open"},
        {LoopMode_Manual, "Manual"},
    });
    return table;
}

const Table& TableOf(KindTag<LowLiquid>)
{
    static const Table table = Build({
        {LowLiquid_Warn, "Warn"},
        {LowLiquid_WarnDisable, "Warn & Disable"},
    });
    return table;
}

const Table& TableOf(KindTag<LowMaterial>)
{
    static const Table table = Build({
        {LowMaterial_Off, "Off"},
        {LowMaterial_Warn, "Warn"},
        {LowMaterial_WarnWithoutTotals, "Warn w/o Totals"},
    });
    return table;
}

const Table& TableOf(KindTag<OTA_FileType>)
{
    static const Table table = Build({
        {OTA_FileType_None, "None"},
        {OTA_FileType_DiagLog, "Diag Log"},
        {OTA_FileType_Image, "Image"},
        {OTA_FileType_Video, "Video"},
    });
    return table;
}

const Table& TableOf(KindTag<OutputErrorCode>)
{
    static const Table table = Build({
        {OutputErrorCode_NO_ERROR, "NO_ERROR"},
        {OutputErrorCode_SHORT, "SHORT"},
        {OutputErrorCode_OPEN, "OPEN"},
        {OutputErrorCode_GENERAL, "GENERAL"},
    });
    return table;
}

const Table& TableOf(KindTag<OutputType>)
{
    // Twenty-two entries whose texts match the enumerator suffixes without spaces:
    // Get(OutputType_TowPlowDirect) returns "TowPlowDirect".
    static const Table table = Build({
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
    });
    return table;
}

const Table& TableOf(KindTag<OverspeedAlarm>)
{
    static const Table table = Build({
        {OverspeedAlarm_Off, "Off"},
        {OverspeedAlarm_Spreading, "Spreading"},
        {OverspeedAlarm_Always, "Always"},
    });
    return table;
}

const Table& TableOf(KindTag<ParentFunction>)
{
    static const Table table = Build({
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
    });
    return table;
}

const Table& TableOf(KindTag<PrewetDriveType>)
{
    static const Table table = Build({
        {PrewetDriveType_Standard, "Standard"},
        {PrewetDriveType_AugerExhaust, "Auger Exhaust"},
    });
    return table;
}

const Table& TableOf(KindTag<ReportType>)
{
    static const Table table = Build({
        {ReportType_SummaryReport, "Summary Report"},
        {ReportType_DetailedReport, "Detailed Report"},
    });
    return table;
}

const Table& TableOf(KindTag<ScaleType>)
{
    static const Table table = Build({
        {ScaleType_PortableScale, "Portable Scale"},
        {ScaleType_TruckScale, "Truck Scale"},
    });
    return table;
}

const Table& TableOf(KindTag<SleepTime>)
{
    // Eight entries with Disabled first: Get(SleepTime_Hours2) returns "2 Hours".
    static const Table table = Build({
        {SleepTime_Disabled, "Disabled"},
        {SleepTime_Minutes15, "15 Min"},
        {SleepTime_Minutes30, "30 Min"},
        {SleepTime_Hours1, "1 Hour"},
        {SleepTime_Hours2, "2 Hours"},
        {SleepTime_Hours4, "4 Hours"},
        {SleepTime_Hours6, "6 Hours"},
        {SleepTime_Hours8, "8 Hours"},
    });
    return table;
}

const Table& TableOf(KindTag<SpeedometerSensitivity>)
{
    static const Table table = Build({
        {SpeedometerSensitivity_High, "High"},
        {SpeedometerSensitivity_Low, "Low"},
        {SpeedometerSensitivity_Custom, "Custom"},
    });
    return table;
}

const Table& TableOf(KindTag<SpeedometerType>)
{
    static const Table table = Build({
        {SpeedometerType_Electronic, "Electronic"},
        {SpeedometerType_Mechanical, "Mechanical"},
        {SpeedometerType_J1939, "J1939"},
    });
    return table;
}

const Table& TableOf(KindTag<SpinnerType>)
{
    static const Table table = Build({
        {SpinnerType_Normal, "Normal"},
        {SpinnerType_DirectionalClosed, "Directional (Closed)"},
        {SpinnerType_DirectionalManual, "Directional (Manual)"},
    });
    return table;
}

const Table& TableOf(KindTag<SurfaceCondition>)
{
    // Three keys share "INVALID VALUE", and these values still resolve, so Get returns that text
    // for them instead of throwing. Only a value with no entry at all throws.
    static const Table table = Build({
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
    });
    return table;
}

const Table& TableOf(KindTag<TemperatureSensorType>)
{
    static const Table table = Build({
        {TemperatureSensorType_None, "None"},
        {TemperatureSensorType_RoadTemperature, "Road Temperature"},
        {TemperatureSensorType_VaisalaAirRoad, "Vaisala Air/Road"},
        {TemperatureSensorType_Wired, "Wired Sensor"},
        {TemperatureSensorType_Wireless, "Wireless Sensor"},
        {TemperatureSensorType_VaisalaMD30, "Vaisala MD30"},
    });
    return table;
}

const Table& TableOf(KindTag<TimeZone>)
{
    // Thirteen zones whose texts take an Area/Location form, such as "US/Eastern" for
    // TimeZone_USEastern.
    static const Table table = Build({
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
    });
    return table;
}

const Table& TableOf(KindTag<TotalsPeriod>)
{
    // These enumerators carry no kind prefix: Get(SEASON) returns "SEASON".
    static const Table table = Build({
        {DAILY, "DAILY"},
        {SEASON, "SEASON"},
        {CURRENT, "CURRENT"},
    });
    return table;
}

const Table& TableOf(KindTag<TowPlowEnabledSpinners>)
{
    static const Table table = Build({
        {TowPlowEnabledSpinners_None, "None"},
        {TowPlowEnabledSpinners_TruckOnly, "Truck Only"},
        {TowPlowEnabledSpinners_TowPlowOnly, "Tow Plow Only"},
        {TowPlowEnabledSpinners_TruckTowPlow, "Truck & Tow Plow"},
    });
    return table;
}

const Table& TableOf(KindTag<TwoPositionGate>)
{
    static const Table table = Build({
        {TwoPositionGate_Low, "Low"},
        {TwoPositionGate_High, "High"},
    });
    return table;
}

const Table& TableOf(KindTag<UnitSystem>)
{
    static const Table table = Build({
        {UnitSystem_Metric, "Metric"},
        {UnitSystem_English, "English"},
    });
    return table;
}

const Table& TableOf(KindTag<WiredEventLoggingMode>)
{
    // The ® is not an ASCII character, so the number of bytes in the returned text depends on the
    // execution character set.
    static const Table table = Build({
        {WiredEventLoggingMode_Disabled, "Disabled"},
        {WiredEventLoggingMode_VarnokeQTS, "Varnoke® QTS"},
        {WiredEventLoggingMode_AVL, "AVL"},
    });
    return table;
}

const Table& TableOf(KindTag<WirelessEventLoggingMode>)
{
    // Holds the same two texts as the first two entries of the wired table, under this kind's own
    // keys.
    static const Table table = Build({
        {WirelessEventLoggingMode_Disabled, "Disabled"},
        {WirelessEventLoggingMode_VarnokeQTS, "Varnoke® QTS"},
    });
    return table;
}

const Table& TableOf(KindTag<DirectMaterialName>)
{
    // No entries, so every Get for this kind throws std::out_of_range, whatever the value.
    static const Table table;
    return table;
}

const Table& TableOf(KindTag<GranularMaterialName>)
{
    // Empty as well, so Get for this kind throws for every value.
    static const Table table;
    return table;
}

const Table& TableOf(KindTag<PrewetMaterialName>)
{
    // Likewise empty; Get throws whatever the value.
    static const Table table;
    return table;
}

// Shared by every kind: it finds the value in the given table and returns its text, or throws. A
// miss never yields an empty or default text.
std::string Lookup(const Table& table, int value)
{
    // Uses find rather than operator[], which a const map lacks, and rather than at, so that the
    // thrown message can name the value.
    const auto found = table.find(value);
    if (found == table.end()) {
        std::ostringstream message;
        message.imbue(std::locale::classic()); // no digit grouping, whatever the global locale
        // A miss on 1234 gives the message "StringsFor::Get(int): value 1234 not in series".
        message << "StringsFor::Get(int): value " << value << " not in series";
        // The exception leaves Get as well and reaches Get's caller.
        throw std::out_of_range(message.str());
    }
    // Returns a copy, so a caller may keep or change the text without touching the shared table.
    return found->second;
}

} // namespace

// Resolves the table overload from Kind at compile time, then defers to Lookup. Instantiating Get
// for a kind with no TableOf overload fails to compile.
template <typename Kind>
std::string StringsFor<Kind>::Get(int value)
{
    return Lookup(TableOf(KindTag<Kind>{}), value);
}

// Get is defined only in this file, so only the kinds instantiated here have a definition that
// links. A new kind needs a TableOf overload above and an entry here.
template class StringsFor<AdjustableFloatIncrement>;
template class StringsFor<AlarmLevel>;
template class StringsFor<ArcTempSensorMode>;
template class StringsFor<AugerDirection>;
template class StringsFor<AugerReverseValve>;
template class StringsFor<AutoLoopMode>;
template class StringsFor<BlastMode>;
// StringsFor<bool>::Get takes an int like the others, so Get(true) becomes Get(1).
template class StringsFor<bool>;
template class StringsFor<CalibUnloadCrossOptions>;
template class StringsFor<CameraOrientation>;
template class StringsFor<CameraTrigger>;
template class StringsFor<CellCarrier>;
template class StringsFor<CellControlState>;
template class StringsFor<CellOperationState>;
template class StringsFor<CellRegistrationState>;
template class StringsFor<ConnectionState>;
template class StringsFor<DatabaseFieldType>;
template class StringsFor<DataLoggingClearDataOptions>;
template class StringsFor<DiagTransferStatus>;
template class StringsFor<DirectionalSpinnerHeight_english>;
template class StringsFor<DirectionalSpinnerHeight_metric>;
template class StringsFor<DisplayResetExp>;
template class StringsFor<ErrorOptions>;
template class StringsFor<EventDataTableName>;
template class StringsFor<EventLogging_LoopMode>;
template class StringsFor<EventLogging_UnitSystem>;
template class StringsFor<EventStringType>;
template class StringsFor<ExtendedLoopMode>;
template class StringsFor<GateMode>;
template class StringsFor<GateType>;
template class StringsFor<GeneratingReportCodes>;
template class StringsFor<InputLatchMode>;
template class StringsFor<J1939BaudRate>;
template class StringsFor<LiquidSystemType>;
template class StringsFor<LoopMode>;
template class StringsFor<LowLiquid>;
template class StringsFor<LowMaterial>;
template class StringsFor<OTA_FileType>;
template class StringsFor<OutputErrorCode>;
template class StringsFor<OutputType>;
template class StringsFor<OverspeedAlarm>;
template class StringsFor<ParentFunction>;
template class StringsFor<PrewetDriveType>;
template class StringsFor<ReportType>;
template class StringsFor<ScaleType>;
template class StringsFor<SleepTime>;
template class StringsFor<SpeedometerSensitivity>;
template class StringsFor<SpeedometerType>;
template class StringsFor<SpinnerType>;
template class StringsFor<SurfaceCondition>;
template class StringsFor<TemperatureSensorType>;
template class StringsFor<TimeZone>;
template class StringsFor<TotalsPeriod>;
template class StringsFor<TowPlowEnabledSpinners>;
template class StringsFor<TwoPositionGate>;
template class StringsFor<UnitSystem>;
template class StringsFor<WiredEventLoggingMode>;
template class StringsFor<WirelessEventLoggingMode>;
// The three material kinds compile and link like the rest, but their tables are empty, so their
// Get always throws.
template class StringsFor<DirectMaterialName>;
template class StringsFor<GranularMaterialName>;
template class StringsFor<PrewetMaterialName>;

namespace {

// The tables are built during start-up, before main, so that they outlive every static object
// built later. The report kinds and the totals periods are built on first use only: no program
// of the system looks them up.
struct BuildAtStartUp {
    // Runs during this file's dynamic initialization. If a static in another file has already
    // built a table through Get, the call here finds it built and does nothing more. If a build
    // throws here, for instance with std::bad_alloc, the exception leaves a static initializer and
    // std::terminate ends the program.
    BuildAtStartUp()
    {
        // Only the build matters here; the returned reference is dropped.
        TableOf(KindTag<AdjustableFloatIncrement>{});
        TableOf(KindTag<AlarmLevel>{});
        TableOf(KindTag<ArcTempSensorMode>{});
        TableOf(KindTag<AugerDirection>{});
        TableOf(KindTag<AugerReverseValve>{});
        TableOf(KindTag<AutoLoopMode>{});
        TableOf(KindTag<BlastMode>{});
        TableOf(KindTag<bool>{});
        TableOf(KindTag<CalibUnloadCrossOptions>{});
        TableOf(KindTag<CameraOrientation>{});
        TableOf(KindTag<CameraTrigger>{});
        TableOf(KindTag<CellCarrier>{});
        TableOf(KindTag<CellControlState>{});
        TableOf(KindTag<CellOperationState>{});
        TableOf(KindTag<CellRegistrationState>{});
        TableOf(KindTag<ConnectionState>{});
        TableOf(KindTag<DatabaseFieldType>{});
        TableOf(KindTag<DataLoggingClearDataOptions>{});
        TableOf(KindTag<DiagTransferStatus>{});
        TableOf(KindTag<DirectionalSpinnerHeight_english>{});
        TableOf(KindTag<DirectionalSpinnerHeight_metric>{});
        TableOf(KindTag<DisplayResetExp>{});
        TableOf(KindTag<ErrorOptions>{});
        TableOf(KindTag<EventDataTableName>{});
        TableOf(KindTag<EventLogging_LoopMode>{});
        TableOf(KindTag<EventLogging_UnitSystem>{});
        TableOf(KindTag<EventStringType>{});
        TableOf(KindTag<ExtendedLoopMode>{});
        TableOf(KindTag<GateMode>{});
        TableOf(KindTag<GateType>{});
        TableOf(KindTag<InputLatchMode>{});
        TableOf(KindTag<J1939BaudRate>{});
        TableOf(KindTag<LiquidSystemType>{});
        TableOf(KindTag<LoopMode>{});
        TableOf(KindTag<LowLiquid>{});
        TableOf(KindTag<LowMaterial>{});
        TableOf(KindTag<OTA_FileType>{});
        TableOf(KindTag<OutputErrorCode>{});
        TableOf(KindTag<OutputType>{});
        TableOf(KindTag<OverspeedAlarm>{});
        TableOf(KindTag<ParentFunction>{});
        TableOf(KindTag<PrewetDriveType>{});
        TableOf(KindTag<ScaleType>{});
        TableOf(KindTag<SleepTime>{});
        TableOf(KindTag<SpeedometerSensitivity>{});
        TableOf(KindTag<SpeedometerType>{});
        TableOf(KindTag<SpinnerType>{});
        TableOf(KindTag<SurfaceCondition>{});
        TableOf(KindTag<TemperatureSensorType>{});
        TableOf(KindTag<TimeZone>{});
        TableOf(KindTag<TowPlowEnabledSpinners>{});
        TableOf(KindTag<TwoPositionGate>{});
        TableOf(KindTag<UnitSystem>{});
        TableOf(KindTag<WiredEventLoggingMode>{});
        TableOf(KindTag<WirelessEventLoggingMode>{});
        // Empty tables are built as well; each one is just an empty map.
        TableOf(KindTag<DirectMaterialName>{});
        TableOf(KindTag<GranularMaterialName>{});
        // The order of these calls sets the build order, and so the reverse order in which the
        // tables are destroyed. No table refers to another, so the order can change freely.
        TableOf(KindTag<PrewetMaterialName>{});
    }
} const buildAtStartUp;

} // namespace
