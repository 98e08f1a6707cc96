/*
 * The constructor installs the control object as ChangedCount's announcer, so every counted
 * "Changed" is followed by this object's "ChangedNumber". The destructor removes the announcer, so
 * none reaches a destroyed object. Sequence reads the same counter. Each declaration forwards its
 * name and initial value to the registry, pairing a wire type with the adaptor of the same type
 * word.
 */
#include "server/Control.h"

#include "server/ChangedCount.h"
#include "server/DatumInterfaces.h"
#include "server/DatumRegistry.h"

namespace Wire = CoreData::DBus::Wire;
namespace Interfaces = com::quillanverto::CoreData;

Control::Control(::DBus::Connection& connection, const std::string& path, DatumRegistry& registry)
    : CoreData::DBus::ServerControl(connection, path), registry(registry)
{
    // The lambda captures this, and SetAnnouncer discards any earlier announcer, so the last
    // Control constructed is the one that announces.
    CoreData::DBus::ChangedCount::SetAnnouncer([this](uint64_t sequence) { ChangedNumber(sequence); });
}

Control::~Control()
{
    // The announcer is emptied, not restored: from here on, Count only counts.
    CoreData::DBus::ChangedCount::SetAnnouncer({});
}

void Control::Ping() {}

uint64_t Control::Sequence()
{
    // The count covers all items together: after writes to three different items it answers 3.
    return CoreData::DBus::ChangedCount::Sent();
}

// clang-format off
void Control::DeclareBoolDatum(const std::string& name, const Wire::Bool& value) { registry.Declare<Wire::Bool, Interfaces::BoolDatum>(name, value); }
// Each wire type must go with the adaptor of the same type word. A name declared before keeps its
// first type and this returns normally. An invalid name throws ErrorInvalidArgs out of the method.
void Control::DeclareInt32Datum(const std::string& name, const Wire::Int32& value) { registry.Declare<Wire::Int32, Interfaces::Int32Datum>(name, value); }
void Control::DeclareDoubleDatum(const std::string& name, const Wire::Double& value) { registry.Declare<Wire::Double, Interfaces::DoubleDatum>(name, value); }
void Control::DeclareStringDatum(const std::string& name, const Wire::String& value) { registry.Declare<Wire::String, Interfaces::StringDatum>(name, value); }
void Control::DeclareTimestampedInt32Datum(const std::string& name, const Wire::TimestampedInt32& value) { registry.Declare<Wire::TimestampedInt32, Interfaces::TimestampedInt32Datum>(name, value); }
void Control::DeclareTimestampedUnsignedShortDatum(const std::string& name, const Wire::TimestampedUnsignedShort& value) { registry.Declare<Wire::TimestampedUnsignedShort, Interfaces::TimestampedUnsignedShortDatum>(name, value); }
void Control::DeclareFileCommandDatum(const std::string& name, const Wire::FileCommand& value) { registry.Declare<Wire::FileCommand, Interfaces::FileCommandDatum>(name, value); }
void Control::DeclareDataLoggingSystemStateDatum(const std::string& name, const Wire::DataLoggingSystemState& value) { registry.Declare<Wire::DataLoggingSystemState, Interfaces::DataLoggingSystemStateDatum>(name, value); }
void Control::DeclareRegisteredDeviceListDatum(const std::string& name, const Wire::RegisteredDeviceList& value) { registry.Declare<Wire::RegisteredDeviceList, Interfaces::RegisteredDeviceListDatum>(name, value); }
void Control::DeclareGenerateReportCommandDatum(const std::string& name, const Wire::GenerateReportCommand& value) { registry.Declare<Wire::GenerateReportCommand, Interfaces::GenerateReportCommandDatum>(name, value); }
void Control::DeclareLinearAnalogSensorInfoListDatum(const std::string& name, const Wire::LinearAnalogSensorInfoList& value) { registry.Declare<Wire::LinearAnalogSensorInfoList, Interfaces::LinearAnalogSensorInfoListDatum>(name, value); }
void Control::DeclareMaterialMapDatum(const std::string& name, const Wire::MaterialMap& value) { registry.Declare<Wire::MaterialMap, Interfaces::MaterialMapDatum>(name, value); }
void Control::DeclareProportionalOutputMapDatum(const std::string& name, const Wire::ProportionalOutputMap& value) { registry.Declare<Wire::ProportionalOutputMap, Interfaces::ProportionalOutputMapDatum>(name, value); }
void Control::DeclareStringIntMapDatum(const std::string& name, const Wire::StringIntMap& value) { registry.Declare<Wire::StringIntMap, Interfaces::StringIntMapDatum>(name, value); }
void Control::DeclareByteBlockDatum(const std::string& name, const Wire::ByteBlock& value) { registry.Declare<Wire::ByteBlock, Interfaces::ByteBlockDatum>(name, value); }
// clang-format on
