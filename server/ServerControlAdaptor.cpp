/*
 * Puts a handler for each method of the control interface into the library's method map, and
 * builds the interface's introspection data. Enter sets up each declare method from its wire type:
 * the type word gives the method name, and the type's signature gives the second expected
 * argument. Enter also records the name and the signature in declares_, and introspect reads that
 * list. Each stub passes its body to MethodGuard, so a bad call or a thrown exception is answered
 * with an error reply.
 */
#include "server/ServerControlAdaptor.h"

#include "server/IntrospectionTable.h"
#include "server/MethodGuard.h"
#include "server/ServerNames.h"

namespace com::quillanverto::CoreData {

namespace Wire = ::CoreData::DBus::Wire;
using ::CoreData::DBus::WireType;

namespace {

using Stub = ::DBus::Callback<ServerControl, ::DBus::Message, const ::DBus::CallMessage&>;

// For example, "Int32" gives "DeclareInt32Datum".
std::string DeclareMethodName(const char* word)
{
    return std::string("Declare") + word + "Datum";
}

} // namespace

// The interface name becomes "com.quillanverto.CoreData.ServerControl".
ServerControl::ServerControl() : ::DBus::InterfaceAdaptor(std::string(::CoreData::DBus::InterfacePrefix) + "ServerControl")
{
    _methods["Ping"] = new Stub(this, &ServerControl::PingStub);
    // The order of these Enter calls sets the order of the declare methods in declares_, and so in
    // the introspection data.
    Enter<Wire::Bool, &ServerControl::DeclareBoolDatum>();
    Enter<Wire::Int32, &ServerControl::DeclareInt32Datum>();
    Enter<Wire::Double, &ServerControl::DeclareDoubleDatum>();
    Enter<Wire::String, &ServerControl::DeclareStringDatum>();
    Enter<Wire::TimestampedInt32, &ServerControl::DeclareTimestampedInt32Datum>();
    Enter<Wire::TimestampedUnsignedShort, &ServerControl::DeclareTimestampedUnsignedShortDatum>();
    Enter<Wire::FileCommand, &ServerControl::DeclareFileCommandDatum>();
    Enter<Wire::DataLoggingSystemState, &ServerControl::DeclareDataLoggingSystemStateDatum>();
    Enter<Wire::RegisteredDeviceList, &ServerControl::DeclareRegisteredDeviceListDatum>();
    Enter<Wire::GenerateReportCommand, &ServerControl::DeclareGenerateReportCommandDatum>();
    Enter<Wire::LinearAnalogSensorInfoList, &ServerControl::DeclareLinearAnalogSensorInfoListDatum>();
    Enter<Wire::MaterialMap, &ServerControl::DeclareMaterialMapDatum>();
    Enter<Wire::ProportionalOutputMap, &ServerControl::DeclareProportionalOutputMapDatum>();
    Enter<Wire::StringIntMap, &ServerControl::DeclareStringIntMapDatum>();
    Enter<Wire::ByteBlock, &ServerControl::DeclareByteBlockDatum>();
    _methods["Sequence"] = new Stub(this, &ServerControl::SequenceStub);
}

template <typename T, ServerControl::Declare<T> operation> void ServerControl::Enter()
{
    std::string method = DeclareMethodName(WireType<T>::word);
    _methods[method] = new Stub(this, &ServerControl::DeclareStub<T, operation>);
    // Records the method together with its value signature, for introspect.
    declares_.emplace_back(method, WireType<T>::signature);
}

::DBus::Message ServerControl::PingStub(const ::DBus::CallMessage& call)
{
    // Ping returns an empty reply.
    return ::CoreData::DBus::MethodGuard::Answer(call, {}, [&](::DBus::MessageIter&) -> ::DBus::Message {
        Ping();
        return ::DBus::ReturnMessage(call);
    });
}

// Arguments are not looked at, as those of "Read".
::DBus::Message ServerControl::SequenceStub(const ::DBus::CallMessage& call)
{
    return ::CoreData::DBus::MethodGuard::Answer(call, {}, [&](::DBus::MessageIter&) -> ::DBus::Message {
        ::DBus::ReturnMessage reply(call);
        ::DBus::MessageIter writer = reply.writer();
        // The sequence number is written as a uint64_t, which is the "t" given for it in the
        // introspection data.
        writer << Sequence();
        return reply;
    });
}

void ServerControl::ChangedNumber(uint64_t sequence)
{
    ::DBus::SignalMessage signal("ChangedNumber");
    ::DBus::MessageIter writer = signal.writer();
    // The number goes out as a uint64_t, which matches the "t" argument of the signal in the
    // introspection data.
    writer << sequence;
    emit_signal(signal);
}

// The name and the whole value are read before the declare operation runs.
template <typename T, ServerControl::Declare<T> operation>
::DBus::Message ServerControl::DeclareStub(const ::DBus::CallMessage& call)
{
    // The expected signatures are "s" and the type's signature, so DeclareInt32Datum expects "s"
    // then "i".
    return ::CoreData::DBus::MethodGuard::Answer(call, {"s", WireType<T>::signature},
                                                 [&](::DBus::MessageIter& arguments) -> ::DBus::Message {
                                                     std::string name;
                                                     T value;
                                                     // If a read throws, the guard turns it into an error
                                                     // reply.
                                                     arguments >> name >> value;
                                                     (this->*operation)(name, value);
                                                     return ::DBus::ReturnMessage(call);
                                                 });
}

::DBus::IntrospectedInterface* ServerControl::introspect() const
{
    // These static locals are built on the first call only and are shared by every instance.
    // Because they are static, the pointers inside the table stay valid for the whole process.
    static ::DBus::IntrospectedInterface* const data = [this] {
        static ::CoreData::DBus::IntrospectionTable table(name());
        table.Method("Ping", {});
        // Each declare method is described with two in-arguments: the name "s" and the value with
        // its type's signature.
        for (const auto& [method, signature] : declares_)
            table.Method(method, {{"name", "s", true}, {"value", signature, true}});
        // The sequence number is an out-argument, as it is in the reply.
        table.Method("Sequence", {{"sequence", "t", false}});
        table.Signal("ChangedNumber", {{"sequence", "t", false}});
        return table.Interface();
    }();
    return data;
}

} // namespace com::quillanverto::CoreData
