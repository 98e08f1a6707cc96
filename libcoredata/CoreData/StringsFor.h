#pragma once

#include "CoreData/Enumerations.h"

#include <string>

// The fixed display texts of an enumeration kind: one read-only table per kind, keyed by value.
// Callers pass the value as an int (an int data item's value or an enumerator).
template <typename Kind>
class StringsFor {
public:
    // A copy of the text of `value`. Throws std::out_of_range ("StringsFor::Get(int): value <n>
    // not in series") when the kind's table has no such value.
    static std::string Get(int value);
};

// The tables are defined in StringsFor.cpp; these are the kinds that have one.
extern template class StringsFor<AdjustableFloatIncrement>;
extern template class StringsFor<AlarmLevel>;
extern template class StringsFor<ArcTempSensorMode>;
extern template class StringsFor<AugerDirection>;
extern template class StringsFor<AugerReverseValve>;
extern template class StringsFor<AutoLoopMode>;
extern template class StringsFor<BlastMode>;
extern template class StringsFor<bool>;
extern template class StringsFor<CalibUnloadCrossOptions>;
extern template class StringsFor<CameraOrientation>;
extern template class StringsFor<CameraTrigger>;
extern template class StringsFor<CellCarrier>;
extern template class StringsFor<CellControlState>;
extern template class StringsFor<CellOperationState>;
extern template class StringsFor<CellRegistrationState>;
extern template class StringsFor<ConnectionState>;
extern template class StringsFor<DatabaseFieldType>;
extern template class StringsFor<DataLoggingClearDataOptions>;
extern template class StringsFor<DiagTransferStatus>;
extern template class StringsFor<DirectionalSpinnerHeight_english>;
extern template class StringsFor<DirectionalSpinnerHeight_metric>;
extern template class StringsFor<DisplayResetExp>;
extern template class StringsFor<ErrorOptions>;
extern template class StringsFor<EventDataTableName>;
extern template class StringsFor<EventLogging_LoopMode>;
extern template class StringsFor<EventLogging_UnitSystem>;
extern template class StringsFor<EventStringType>;
extern template class StringsFor<ExtendedLoopMode>;
extern template class StringsFor<GateMode>;
extern template class StringsFor<GateType>;
extern template class StringsFor<GeneratingReportCodes>;
extern template class StringsFor<InputLatchMode>;
extern template class StringsFor<J1939BaudRate>;
extern template class StringsFor<LiquidSystemType>;
extern template class StringsFor<LoopMode>;
extern template class StringsFor<LowLiquid>;
extern template class StringsFor<LowMaterial>;
extern template class StringsFor<OTA_FileType>;
extern template class StringsFor<OutputErrorCode>;
extern template class StringsFor<OutputType>;
extern template class StringsFor<OverspeedAlarm>;
extern template class StringsFor<ParentFunction>;
extern template class StringsFor<PrewetDriveType>;
extern template class StringsFor<ReportType>;
extern template class StringsFor<ScaleType>;
extern template class StringsFor<SleepTime>;
extern template class StringsFor<SpeedometerSensitivity>;
extern template class StringsFor<SpeedometerType>;
extern template class StringsFor<SpinnerType>;
extern template class StringsFor<SurfaceCondition>;
extern template class StringsFor<TemperatureSensorType>;
extern template class StringsFor<TimeZone>;
extern template class StringsFor<TotalsPeriod>;
extern template class StringsFor<TowPlowEnabledSpinners>;
extern template class StringsFor<TwoPositionGate>;
extern template class StringsFor<UnitSystem>;
extern template class StringsFor<WiredEventLoggingMode>;
extern template class StringsFor<WirelessEventLoggingMode>;
extern template class StringsFor<DirectMaterialName>;
extern template class StringsFor<GranularMaterialName>;
extern template class StringsFor<PrewetMaterialName>;
