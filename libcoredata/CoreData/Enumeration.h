#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Enumerations.h"

#include <functional>
#include <memory>
#include <string>

// The int data item of an enumeration kind, seen as that kind. The item alone
// holds the value: reads and writes go through its handle, and every change
// notification of the handle is passed on to `changed` as a value of the kind.
// Values are cast as they are; a value the kind does not list passes unchanged.
template <typename E>
class Enumeration;

// Over a new handle of the int data item of that name, from the latest factory.
// Throws as the factory's get does; nothing is left behind then.
template <typename E>
std::shared_ptr<Enumeration<E>> MakeEnumerationByName(const std::string& name);

// Over a handle the caller already holds, which must not be empty. The
// enumeration takes over the handle's change handler.
template <typename E>
std::shared_ptr<Enumeration<E>> MakeEnumerationFromDatum(const std::shared_ptr<CoreData::Datum<int>>& datum);

template <typename E>
class Enumeration {
public:
    Enumeration(const Enumeration&) = delete;
    Enumeration& operator=(const Enumeration&) = delete;
    // Clears the handle's change handler, whoever installed it.
    ~Enumeration();

    E Read();
    void Write(E value);

    // The handler of the handle's change notifications; not for owners to call.
    void OnDatumChanged(int value);

private:
    friend std::shared_ptr<Enumeration<E>> MakeEnumerationByName<E>(const std::string& name);
    friend std::shared_ptr<Enumeration<E>> MakeEnumerationFromDatum<E>(const std::shared_ptr<CoreData::Datum<int>>& datum);

    explicit Enumeration(const std::string& name);
    explicit Enumeration(const std::shared_ptr<CoreData::Datum<int>>& handle);
    void Attach();

    const std::shared_ptr<CoreData::Datum<int>> datum;

public:
    // The owner's handler, called with every new value; a change while it is
    // empty is dropped and not replayed later.
    std::function<void(E)> changed;
};

// The kinds an enumeration is provided for; the operations are defined in Enumeration.cpp.
#define COREDATA_ENUMERATION_KINDS(X) \
    X(AdjustableFloatIncrement) \
    X(AlarmLevel) \
    X(ArcTempSensorMode) \
    X(AugerDirection) \
    X(AugerReverseValve) \
    X(AutoLoopMode) \
    X(BlastMode) \
    X(CalibUnloadCrossOptions) \
    X(CameraOrientation) \
    X(CameraTrigger) \
    X(CellControlState) \
    X(CellRegistrationState) \
    X(CellOperationState) \
    X(CellCarrier) \
    X(DataLoggingClearDataOptions) \
    X(ConnectionState) \
    X(ControlState) \
    X(DatabaseFieldType) \
    X(DiagTransferStatus) \
    X(DirectionalSpinnerHeight_english) \
    X(DirectionalSpinnerHeight_metric) \
    X(DirectMaterialName) \
    X(DisplayResetExp) \
    X(ErrorOptions) \
    X(EventDataTableName) \
    X(EventLoggingProtocol) \
    X(EventLogging_LoopMode) \
    X(EventLogging_UnitSystem) \
    X(EventStringType) \
    X(ExtendedLoopMode) \
    X(GateMode) \
    X(GeneratingReportCodes) \
    X(GranularMaterialName) \
    X(JoystickNormalizationState) \
    X(J1939BaudRate) \
    X(LoopMode) \
    X(LowLiquid) \
    X(LowMaterial) \
    X(OTA_FileType) \
    X(OverspeedAlarm) \
    X(ParentFunction) \
    X(PrewetDriveType) \
    X(PrewetMaterialName) \
    X(UnitSystem) \
    X(SleepTime) \
    X(SpeedometerSensitivity) \
    X(SpeedometerType) \
    X(SpinnerType) \
    X(TemperatureSensorType) \
    X(TimeZone) \
    X(TowPlowEnabledSpinners) \
    X(TwoPositionGate) \
    X(WiredEventLoggingMode) \
    X(WirelessEventLoggingMode)

#define COREDATA_DECLARE_ENUMERATION(Kind)                                                                   \
    extern template class Enumeration<Kind>;                                                                 \
    extern template std::shared_ptr<Enumeration<Kind>> MakeEnumerationByName<Kind>(const std::string&);      \
    extern template std::shared_ptr<Enumeration<Kind>> MakeEnumerationFromDatum<Kind>(                      \
        const std::shared_ptr<CoreData::Datum<int>>&);

COREDATA_ENUMERATION_KINDS(COREDATA_DECLARE_ENUMERATION)

#undef COREDATA_DECLARE_ENUMERATION
