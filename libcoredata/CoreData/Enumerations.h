/*
 * Declares plain enumerations with std::int32_t as fixed underlying type, so each kind matches the
 * int items it travels in and any int32 value, listed or not, is a valid value of the kind. Every
 * kind with enumerators numbers them from 0 without a gap except ControlState, and new values
 * belong at the end of a kind. Only kinds named in COREDATA_ENUMERATION_KINDS get an Enumeration
 * wrapper; GateType, InputLatchMode, LiquidSystemType, OutputErrorCode, OutputType, ReportType,
 * ScaleType, SurfaceCondition and TotalsPeriod are declared here without one.
 */
#pragma once

#include <cstdint>

// The enumeration kinds of the system's int settings, operator choices and states. Their values
// travel as int data items between the programs and the display, so every value is fixed; the
// display texts are in StringsFor.h. Enumerators carry their kind's name because all kinds share
// the global namespace (the two data-logging kinds keep the short names the record uses).

enum AdjustableFloatIncrement : std::int32_t {
    // The value is a list position, not the percentage: Percent25 is 2.
    AdjustableFloatIncrement_Percent5 = 0,
    AdjustableFloatIncrement_Percent10 = 1,
    AdjustableFloatIncrement_Percent25 = 2,
    AdjustableFloatIncrement_Percent50 = 3,
};

enum AlarmLevel : std::int32_t {
    // Off is 0, so a zero-initialised int item reads as AlarmLevel_Off.
    AlarmLevel_Off = 0,
    AlarmLevel_SingleBeep = 1,
    AlarmLevel_ContinuousBeeping = 2,
    AlarmLevel_SteadyTone = 3,
};

enum ArcTempSensorMode : std::int32_t {
    ArcTempSensorMode_Off = 0,
    ArcTempSensorMode_Standard = 1,
    ArcTempSensorMode_Pairing = 2,
};

enum AugerDirection : std::int32_t {
    AugerDirection_Forward = 0,
    AugerDirection_Reverse = 1,
};

enum AugerReverseValve : std::int32_t {
    AugerReverseValve_Proportional = 0,
    AugerReverseValve_Selector = 1,
};

enum AutoLoopMode : std::int32_t {
    // Closed 0 and Open 1 match the same-named values of LoopMode, ExtendedLoopMode and
    // EventLogging_LoopMode.
    AutoLoopMode_Closed = 0,
    AutoLoopMode_Open = 1,
};

enum BlastMode : std::int32_t {
    BlastMode_Time = 0,
    BlastMode_Distance = 1,
};

enum CalibUnloadCrossOptions : std::int32_t {
    // Cross1 to Cross4 are 1 to 4, with 0 for Disabled, so here the number in the name equals the
    // value.
    CalibUnloadCrossOptions_Disabled = 0,
    CalibUnloadCrossOptions_Cross1 = 1,
    CalibUnloadCrossOptions_Cross2 = 2,
    CalibUnloadCrossOptions_Cross3 = 3,
    CalibUnloadCrossOptions_Cross4 = 4,
};

enum CameraOrientation : std::int32_t {
    CameraOrientation_None = 0,
    CameraOrientation_UpsideDown = 1,
    CameraOrientation_HorizontalFlip = 2,
    CameraOrientation_VerticalFlip = 3,
};

enum CameraTrigger : std::int32_t {
    CameraTrigger_Disabled = 0,
    CameraTrigger_Enabled = 1,
};

enum CellCarrier : std::int32_t {
    CellCarrier_ATT = 0,
    CellCarrier_Verizon = 1,
};

enum CellControlState : std::int32_t {
    CellControlState_StartUp = 0,
    CellControlState_Identification = 1,
    CellControlState_ModeSelect = 2,
    CellControlState_Operation = 3,
    CellControlState_ProductionTest = 4,
    CellControlState_Reset = 5,
    CellControlState_CellOff = 6,
};

enum CellOperationState : std::int32_t {
    CellOperationState_Inactive = 0,
    CellOperationState_Waiting = 1,
    CellOperationState_Initialization = 2,
    CellOperationState_InitIPNetwork = 3,
    CellOperationState_NetRegWait = 4,
    CellOperationState_NetRegReady = 5,
};

enum CellRegistrationState : std::int32_t {
    CellRegistrationState_NotRegistered = 0,
    CellRegistrationState_RegisteredHome = 1,
    CellRegistrationState_Searching = 2,
    CellRegistrationState_Denied = 3,
    CellRegistrationState_Unknown = 4,
    CellRegistrationState_RegisteredRoaming = 5,
    // These fill values 6 and 7 so that the enumerators run without a gap up to EmergencyService
    // at 8.
    CellRegistrationState_Undefined6 = 6,
    CellRegistrationState_Undefined7 = 7,
    CellRegistrationState_EmergencyService = 8,
};

enum ConnectionState : std::int32_t {
    // Disconnected is 0, so a zero-initialised item reads as disconnected.
    ConnectionState_Disconnected = 0,
    ConnectionState_Connected = 1,
};

enum DatabaseFieldType : std::int32_t {
    DatabaseFieldType_Datetime = 0,
    DatabaseFieldType_Bigint = 1,
    DatabaseFieldType_Int = 2,
    DatabaseFieldType_Bit = 3,
    DatabaseFieldType_Float = 4,
    // The number in a Varchar name is not the value: Varchar8 is 7 and Varchar10 is 8.
    DatabaseFieldType_Varchar5 = 5,
    DatabaseFieldType_Varchar6 = 6,
    DatabaseFieldType_Varchar8 = 7,
    DatabaseFieldType_Varchar10 = 8,
    DatabaseFieldType_Char1 = 9,
    DatabaseFieldType_Char2 = 10,
    DatabaseFieldType_Char3 = 11,
};

// IsClearRequested matches one value by equality: System with CURRENT is 1, System with SEASON is
// 2, a driver with CURRENT is 3 and a driver with SEASON is 4. NO_CLEAR is what operator+ leaves
// in a sum and what SameIdsWithoutClear requires of both records.
enum DataLoggingClearDataOptions : std::int32_t {
    NO_CLEAR = 0,
    CLEAR_SYSTEM_CURRENT = 1,
    CLEAR_SYSTEM_SEASON = 2,
    CLEAR_DRIVER_CURRENT = 3,
    CLEAR_DRIVER_SEASON = 4,
};

enum DiagTransferStatus : std::int32_t {
    DiagTransferStatus_Inactive = 0,
    DiagTransferStatus_Packaging = 1,
    DiagTransferStatus_Transferring = 2,
    DiagTransferStatus_DoneSuccess = 3,
    DiagTransferStatus_DoneFail = 4,
};

enum DirectionalSpinnerHeight_english : std::int32_t {
    // Values are positions 0 to 4 in increasing order of the height in the name, not the height
    // itself; the metric kind uses the same five positions.
    DirectionalSpinnerHeight_english_In12 = 0,
    DirectionalSpinnerHeight_english_In18 = 1,
    DirectionalSpinnerHeight_english_In24 = 2,
    DirectionalSpinnerHeight_english_In30 = 3,
    DirectionalSpinnerHeight_english_In36 = 4,
};

enum DirectionalSpinnerHeight_metric : std::int32_t {
    DirectionalSpinnerHeight_metric_Cm30_48 = 0,
    DirectionalSpinnerHeight_metric_Cm45_72 = 1,
    DirectionalSpinnerHeight_metric_Cm60_96 = 2,
    DirectionalSpinnerHeight_metric_Cm76_20 = 3,
    DirectionalSpinnerHeight_metric_Cm91_44 = 4,
};

enum DisplayResetExp : std::int32_t {
    DisplayResetExp_Unknown = 0,
    DisplayResetExp_PicPowerOn = 1,
    DisplayResetExp_PicBrownOut = 2,
    DisplayResetExp_PicSoftwareReset = 3,
    DisplayResetExp_PicMasterClear = 4,
    DisplayResetExp_PicWatchdog = 5,
    DisplayResetExp_PicResetTrap = 6,
    DisplayResetExp_PicIllegalOpcode = 7,
    DisplayResetExp_PicClockFailure = 8,
    DisplayResetExp_DashkeyActivated = 9,
    DisplayResetExp_CellWakeup = 10,
    DisplayResetExp_I2CCommWatchdog = 11,
};

enum ErrorOptions : std::int32_t {
    ErrorOptions_Warn = 0,
    ErrorOptions_WarnAndAlarm = 1,
};

enum EventDataTableName : std::int32_t {
    EventDataTableName_Event = 0,
    EventDataTableName_Granular = 1,
    EventDataTableName_Direct = 2,
    EventDataTableName_DustControl = 3,
};

enum EventLogging_LoopMode : std::int32_t {
    EventLogging_LoopMode_Closed = 0,
    EventLogging_LoopMode_Open = 1,
    EventLogging_LoopMode_Manual = 2,
    EventLogging_LoopMode_OnOff = 3,
};

// Metric is 0 and English is 1, the same numbering as UnitSystem.
enum EventLogging_UnitSystem : std::int32_t {
    EventLogging_UnitSystem_Metric = 0,
    EventLogging_UnitSystem_English = 1,
};

enum EventStringType : std::int32_t {
    EventStringType_ST = 0,
    EventStringType_TP = 1,
    EventStringType_XZ = 2,
};

// Has the same four values as EventLogging_LoopMode. LoopMode holds the first three with the same
// numbers, so a LoopMode value casts to the same-named value here.
enum ExtendedLoopMode : std::int32_t {
    ExtendedLoopMode_Closed = 0,
    ExtendedLoopMode_Open = 1,
    ExtendedLoopMode_Manual = 2,
    ExtendedLoopMode_OnOff = 3,
};

enum GateMode : std::int32_t {
    GateMode_Center = 0,
    GateMode_OffCenter = 1,
};

enum GateType : std::int32_t {
    GateType_None = 0,
    GateType_Adjustable = 1,
    GateType_TwoPosition = 2,
};

enum GeneratingReportCodes : std::int32_t {
    GeneratingReportCodes_IDLE = 0,
    GeneratingReportCodes_GENERATING_REPORT = 1,
    GeneratingReportCodes_REPORT_DONE = 2,
    GeneratingReportCodes_ERROR = 3,
    GeneratingReportCodes_ERROR_CLEARED = 4,
};

enum InputLatchMode : std::int32_t {
    InputLatchMode_Momentary = 0,
    InputLatchMode_Latched = 1,
};

enum J1939BaudRate : std::int32_t {
    J1939BaudRate_Kbps250 = 0,
    J1939BaudRate_Kbps500 = 1,
};

enum LiquidSystemType : std::int32_t {
    LiquidSystemType_Disabled = 0,
    LiquidSystemType_Prewet = 1,
    LiquidSystemType_Direct = 2,
    LiquidSystemType_PrewetDirect = 3,
    LiquidSystemType_SharedTankPrewetDirect = 4,
};

enum LoopMode : std::int32_t {
    LoopMode_Closed = 0,
    LoopMode_Open = 1,
    LoopMode_Manual = 2,
};

enum LowLiquid : std::int32_t {
    // Warn is 0 here but LowMaterial_Warn is 1, so the two kinds' values cannot be exchanged by
    // number.
    LowLiquid_Warn = 0,
    LowLiquid_WarnDisable = 1,
};

enum LowMaterial : std::int32_t {
    LowMaterial_Off = 0,
    LowMaterial_Warn = 1,
    LowMaterial_WarnWithoutTotals = 2,
};

enum OTA_FileType : std::int32_t {
    OTA_FileType_None = 0,
    OTA_FileType_DiagLog = 1,
    OTA_FileType_Image = 2,
    OTA_FileType_Video = 3,
};

enum OutputErrorCode : std::int32_t {
    OutputErrorCode_NO_ERROR = 0,
    OutputErrorCode_SHORT = 1,
    OutputErrorCode_OPEN = 2,
    OutputErrorCode_GENERAL = 3,
};

enum OutputType : std::int32_t {
    // Error sits at 0, so a zeroed item reads as OutputType_Error rather than as any output.
    OutputType_Error = 0,
    OutputType_OnOff = 1,
    OutputType_Switch = 2,
    OutputType_Joystick = 3,
    OutputType_AugerForward = 4,
    OutputType_AugerReverse = 5,
    OutputType_Prewet = 6,
    OutputType_Direct = 7,
    OutputType_DustControl = 8,
    OutputType_Herbicide = 9,
    OutputType_Spinner1 = 10,
    OutputType_Spinner2 = 11,
    OutputType_Spinner3 = 12,
    OutputType_Spinner4 = 13,
    OutputType_CrossAuger1 = 14,
    OutputType_CrossAuger2 = 15,
    OutputType_CrossAuger3 = 16,
    OutputType_CrossAuger4 = 17,
    OutputType_TowPlowAuger = 18,
    OutputType_TowPlowPrewet = 19,
    OutputType_TowPlowSpinner = 20,
    OutputType_TowPlowDirect = 21,
};

enum OverspeedAlarm : std::int32_t {
    OverspeedAlarm_Off = 0,
    OverspeedAlarm_Spreading = 1,
    OverspeedAlarm_Always = 2,
};

enum ParentFunction : std::int32_t {
    // Disabled is 0, the cross entries take 4 to 9, and AugerDirect at 10 is the last value.
    ParentFunction_Disabled = 0,
    ParentFunction_AugerForward = 1,
    ParentFunction_AugerReverse = 2,
    ParentFunction_Auger = 3,
    ParentFunction_Cross1Left = 4,
    ParentFunction_Cross2Right = 5,
    ParentFunction_Cross1Or2 = 6,
    ParentFunction_Cross3Left = 7,
    ParentFunction_Cross4Right = 8,
    ParentFunction_Cross3Or4 = 9,
    ParentFunction_AugerDirect = 10,
};

enum PrewetDriveType : std::int32_t {
    PrewetDriveType_Standard = 0,
    PrewetDriveType_AugerExhaust = 1,
};

enum ReportType : std::int32_t {
    ReportType_SummaryReport = 0,
    ReportType_DetailedReport = 1,
};

enum ScaleType : std::int32_t {
    ScaleType_PortableScale = 0,
    ScaleType_TruckScale = 1,
};

enum SleepTime : std::int32_t {
    // Disabled is 0 and the durations follow from 1 in increasing length, so the value is a
    // position, not a count of minutes.
    SleepTime_Disabled = 0,
    SleepTime_Minutes15 = 1,
    SleepTime_Minutes30 = 2,
    SleepTime_Hours1 = 3,
    SleepTime_Hours2 = 4,
    SleepTime_Hours4 = 5,
    SleepTime_Hours6 = 6,
    SleepTime_Hours8 = 7,
};

enum SpeedometerSensitivity : std::int32_t {
    SpeedometerSensitivity_High = 0,
    SpeedometerSensitivity_Low = 1,
    SpeedometerSensitivity_Custom = 2,
};

enum SpeedometerType : std::int32_t {
    SpeedometerType_Electronic = 0,
    SpeedometerType_Mechanical = 1,
    SpeedometerType_J1939 = 2,
};

enum SpinnerType : std::int32_t {
    SpinnerType_Normal = 0,
    SpinnerType_DirectionalClosed = 1,
    SpinnerType_DirectionalManual = 2,
};

enum SurfaceCondition : std::int32_t {
    // Error is 0. Invalid4, Invalid5 and Invalid8 fill those numbers so that Snowy, Icy and Slushy
    // keep the values 6, 7 and 9.
    SurfaceCondition_Error = 0,
    SurfaceCondition_Dry = 1,
    SurfaceCondition_Moist = 2,
    SurfaceCondition_Wet = 3,
    SurfaceCondition_Invalid4 = 4,
    SurfaceCondition_Invalid5 = 5,
    SurfaceCondition_Snowy = 6,
    SurfaceCondition_Icy = 7,
    SurfaceCondition_Invalid8 = 8,
    SurfaceCondition_Slushy = 9,
};

enum TemperatureSensorType : std::int32_t {
    // None is 0, so a zeroed item reads as TemperatureSensorType_None.
    TemperatureSensorType_None = 0,
    TemperatureSensorType_RoadTemperature = 1,
    TemperatureSensorType_VaisalaAirRoad = 2,
    TemperatureSensorType_Wired = 3,
    TemperatureSensorType_Wireless = 4,
    TemperatureSensorType_VaisalaMD30 = 5,
};

enum TimeZone : std::int32_t {
    // Values follow the alphabetical order of the names, Canada first. A new zone goes at the end
    // rather than in order, since inserting it would renumber the later zones.
    TimeZone_CanadaAtlantic = 0,
    TimeZone_CanadaCentral = 1,
    TimeZone_CanadaEastern = 2,
    TimeZone_CanadaMountain = 3,
    TimeZone_CanadaNewfoundland = 4,
    TimeZone_CanadaPacific = 5,
    TimeZone_CanadaSaskatchewan = 6,
    TimeZone_USAlaska = 7,
    TimeZone_USArizona = 8,
    TimeZone_USCentral = 9,
    TimeZone_USEastern = 10,
    TimeZone_USMountain = 11,
    TimeZone_USPacific = 12,
};

enum TotalsPeriod : std::int32_t {
    // IsClearRequested handles only SEASON and CURRENT; DAILY, or any other period, gives false
    // there.
    DAILY = 0,
    SEASON = 1,
    CURRENT = 2,
};

enum TowPlowEnabledSpinners : std::int32_t {
    TowPlowEnabledSpinners_None = 0,
    TowPlowEnabledSpinners_TruckOnly = 1,
    TowPlowEnabledSpinners_TowPlowOnly = 2,
    TowPlowEnabledSpinners_TruckTowPlow = 3,
};

enum TwoPositionGate : std::int32_t {
    // GateMode uses the same two numbers, 0 and 1, for different names, so a value of one kind
    // does not carry over to the other.
    TwoPositionGate_Low = 0,
    TwoPositionGate_High = 1,
};

enum UnitSystem : std::int32_t {
    UnitSystem_Metric = 0,
    UnitSystem_English = 1,
};

enum WiredEventLoggingMode : std::int32_t {
    // Shares values 0 and 1, with the same names, with WirelessEventLoggingMode; value 2 exists
    // only in the wired kind.
    WiredEventLoggingMode_Disabled = 0,
    WiredEventLoggingMode_VarnokeQTS = 1,
    WiredEventLoggingMode_AVL = 2,
};

enum WirelessEventLoggingMode : std::int32_t {
    WirelessEventLoggingMode_Disabled = 0,
    WirelessEventLoggingMode_VarnokeQTS = 1,
};

// Kinds with an empty text table: every lookup of their texts fails.
enum DirectMaterialName : std::int32_t {};
// With no enumerators, an Enumeration of this kind still reads and writes any int, because the
// fixed underlying type gives the cast a defined result.
enum GranularMaterialName : std::int32_t {};
enum PrewetMaterialName : std::int32_t {};

// A controller's control state. These are the states every flow controller shares; each
// controller gives the values between 2 and 9 its own fixed or test duties.
enum ControlState : std::int32_t {
    // Off is 0, so a zeroed item reads as ControlState_Off.
    ControlState_Off = 0,
    ControlState_Spreading = 1,
    ControlState_FixedLow = 2,
    ControlState_FixedHigh = 3,
    // Unload starts at 10, past the range each controller keeps for itself, so no
    // controller-specific value can collide with it.
    ControlState_Unload = 10,
    ControlState_Calibration = 11,
    ControlState_GenericPercent = 12,
};

// Kinds without texts and without users in this system.
enum EventLoggingProtocol : std::int32_t {};
// Still listed in COREDATA_ENUMERATION_KINDS, so an Enumeration of this kind exists and passes raw
// ints through.
enum JoystickNormalizationState : std::int32_t {};
