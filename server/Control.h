/*
 * Declares the control object. It overrides ServerControl's virtual methods: Ping, fifteen
 * declarations and Sequence. It holds the registry by reference without owning it, so the registry
 * must outlive it. Its construction and destruction set and clear ChangedCount's announcer, which
 * is process-wide state shared with every item object.
 */
#pragma once

#include "server/ServerControl.h"
#include "server/WireTypes.h"

#include <dbus-c++/dbus.h>

#include <string>

// A forward declaration is enough, since only a reference is held here.
class DatumRegistry;

// The server's control object: "Ping", the declarations, which it hands to the
// registry with the adaptor of the declared type, and the numbers of the "Changed"
// sent: each announced by "ChangedNumber" right after its "Changed" while the
// object lives, and the last one answered by "Sequence".
class Control : public CoreData::DBus::ServerControl {
public:
    // The registry must outlive the object, and construction replaces any announcer already set.
    Control(::DBus::Connection& connection, const std::string& path, DatumRegistry& registry);
    // The announcer is cleared even when a Control constructed later installed it.
    ~Control() override;
    // Copying is deleted because the announcer captures this object's address.
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    void Ping() override;
    void DeclareBoolDatum(const std::string& name, const CoreData::DBus::Wire::Bool& value) override;
    void DeclareInt32Datum(const std::string& name, const CoreData::DBus::Wire::Int32& value) override;
    void DeclareDoubleDatum(const std::string& name, const CoreData::DBus::Wire::Double& value) override;
    void DeclareStringDatum(const std::string& name, const CoreData::DBus::Wire::String& value) override;
    void DeclareTimestampedInt32Datum(const std::string& name, const CoreData::DBus::Wire::TimestampedInt32& value) override;
    void DeclareTimestampedUnsignedShortDatum(const std::string& name,
                                              const CoreData::DBus::Wire::TimestampedUnsignedShort& value) override;
    void DeclareFileCommandDatum(const std::string& name, const CoreData::DBus::Wire::FileCommand& value) override;
    void DeclareDataLoggingSystemStateDatum(const std::string& name,
                                            const CoreData::DBus::Wire::DataLoggingSystemState& value) override;
    void DeclareRegisteredDeviceListDatum(const std::string& name,
                                          const CoreData::DBus::Wire::RegisteredDeviceList& value) override;
    void DeclareGenerateReportCommandDatum(const std::string& name,
                                           const CoreData::DBus::Wire::GenerateReportCommand& value) override;
    void DeclareLinearAnalogSensorInfoListDatum(const std::string& name,
                                                const CoreData::DBus::Wire::LinearAnalogSensorInfoList& value) override;
    void DeclareMaterialMapDatum(const std::string& name, const CoreData::DBus::Wire::MaterialMap& value) override;
    void DeclareProportionalOutputMapDatum(const std::string& name,
                                           const CoreData::DBus::Wire::ProportionalOutputMap& value) override;
    void DeclareStringIntMapDatum(const std::string& name, const CoreData::DBus::Wire::StringIntMap& value) override;
    void DeclareByteBlockDatum(const std::string& name, const CoreData::DBus::Wire::ByteBlock& value) override;
    // Answers 0 before the first "Changed".
    uint64_t Sequence() override;

private:
    // The registry is borrowed, not owned.
    DatumRegistry& registry;
};
