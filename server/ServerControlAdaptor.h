/*
 * Declares the adaptor base of the control interface. The operations a server must provide are
 * pure virtual methods: Ping, one declare method per wire value type, and Sequence. A subclass
 * implements them. The constructor ties each method name to a private stub. The stub checks and
 * reads the arguments, then calls the matching virtual method. The stubs and introspect describe
 * the same set of methods, which are built from the same Enter calls.
 */
#pragma once

#include "server/WireTypes.h"

#include <dbus-c++/dbus.h>

#include <cstdint>

#include <string>
#include <utility>
#include <vector>

namespace com::quillanverto::CoreData {

// The adaptor of the interface "com.quillanverto.CoreData.ServerControl":
// "Ping", one declare method per value type and "Sequence", and the signal
// "ChangedNumber".
class ServerControl : public ::DBus::InterfaceAdaptor {
public:
    // Registers seventeen methods: Ping, the fifteen declare methods and Sequence.
    ServerControl();

    ::DBus::IntrospectedInterface* introspect() const override;

    // Called for "Ping"; the call is answered once this returns.
    virtual void Ping() = 0;
    // Each declare method gets the name and the value read from the call. Anything it throws
    // becomes an error reply to the caller.
    virtual void DeclareBoolDatum(const std::string& name, const ::CoreData::DBus::Wire::Bool& value) = 0;
    virtual void DeclareInt32Datum(const std::string& name, const ::CoreData::DBus::Wire::Int32& value) = 0;
    virtual void DeclareDoubleDatum(const std::string& name, const ::CoreData::DBus::Wire::Double& value) = 0;
    virtual void DeclareStringDatum(const std::string& name, const ::CoreData::DBus::Wire::String& value) = 0;
    virtual void DeclareTimestampedInt32Datum(const std::string& name, const ::CoreData::DBus::Wire::TimestampedInt32& value) = 0;
    virtual void DeclareTimestampedUnsignedShortDatum(const std::string& name,
                                                      const ::CoreData::DBus::Wire::TimestampedUnsignedShort& value) = 0;
    virtual void DeclareFileCommandDatum(const std::string& name, const ::CoreData::DBus::Wire::FileCommand& value) = 0;
    virtual void DeclareDataLoggingSystemStateDatum(const std::string& name,
                                                    const ::CoreData::DBus::Wire::DataLoggingSystemState& value) = 0;
    virtual void DeclareRegisteredDeviceListDatum(const std::string& name,
                                                  const ::CoreData::DBus::Wire::RegisteredDeviceList& value) = 0;
    virtual void DeclareGenerateReportCommandDatum(const std::string& name,
                                                   const ::CoreData::DBus::Wire::GenerateReportCommand& value) = 0;
    virtual void DeclareLinearAnalogSensorInfoListDatum(const std::string& name,
                                                        const ::CoreData::DBus::Wire::LinearAnalogSensorInfoList& value) = 0;
    virtual void DeclareMaterialMapDatum(const std::string& name, const ::CoreData::DBus::Wire::MaterialMap& value) = 0;
    virtual void DeclareProportionalOutputMapDatum(const std::string& name,
                                                   const ::CoreData::DBus::Wire::ProportionalOutputMap& value) = 0;
    virtual void DeclareStringIntMapDatum(const std::string& name, const ::CoreData::DBus::Wire::StringIntMap& value) = 0;
    virtual void DeclareByteBlockDatum(const std::string& name, const ::CoreData::DBus::Wire::ByteBlock& value) = 0;
    // The number of the last "Changed" sent.
    virtual uint64_t Sequence() = 0;

    // Sends "ChangedNumber" with the number of the "Changed" just sent.
    void ChangedNumber(uint64_t sequence);

private:
    // A pointer to the declare operation that takes values of type T. It is passed as a template
    // argument, so one stub is compiled for each wire type.
    template <typename T> using Declare = void (ServerControl::*)(const std::string&, const T&);

    // Registers the stub of one declare method, and records its name and signature in declares_.
    template <typename T, Declare<T> operation> void Enter();

    ::DBus::Message PingStub(const ::DBus::CallMessage& call);
    ::DBus::Message SequenceStub(const ::DBus::CallMessage& call);
    // Checks the arguments against "s" and the type's signature, reads them, and calls the
    // operation.
    template <typename T, Declare<T> operation> ::DBus::Message DeclareStub(const ::DBus::CallMessage& call);

    // The declare methods with their value signatures, in the order entered.
    std::vector<std::pair<std::string, std::string>> declares_;
};

} // namespace com::quillanverto::CoreData
