/*
 * Gives the typed proxy its behaviour. Read sends a "Read" call and turns the checked reply from
 * its wire form into T. Write turns T into wire form, checks it and sends it in a "Write" call. A
 * "Changed" signal is unmarshalled and handed to Changed, which converts it and calls the change
 * handler, logging with its type name any exception that leaves and throwing it on. The
 * instantiations at the end build the class once for each value type the bus knows, so the
 * template's code exists for those types only.
 */
#include "CoreData/DBus/DBusProxy.h"

#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/Marshal.h"
#include "CoreData/DBus/WireCheck.h"
#include "kit/Log.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace CoreData::DBus {

namespace {

void LogEscaping(const std::exception& error)
{
    // A leading '*' is skipped so the demangler gets a plain mangled name. If demangling fails
    // (status not 0 or a null result), the raw name is logged instead, and std::free accepts the
    // null result as well.
    const char* raw = typeid(error).name();
    if (*raw == '*')
        ++raw;
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    kit::Log::Critical("Unhandled exception `%s'\n  what(): %s", status == 0 && demangled ? demangled : raw, error.what());
    std::free(demangled);
}

void LogEscapingForeign()
{
    kit::Log::Critical("Unhandled exception, not derived from exception.");
}

} // namespace

template <typename T>
DBusProxy<T>::DBusProxy(std::shared_ptr<SignalRouter> router, const std::string& path)
    : ItemProxy(std::move(router), path, ItemInterface(ItemType<T>::Word), ::DBus::type<Wire>::sig())
{
}

template <typename T>
std::shared_ptr<Datum<T>> DBusProxy<T>::Create(std::shared_ptr<SignalRouter> router, const std::string& path)
{
    return std::shared_ptr<DBusProxy<T>>(new DBusProxy<T>(std::move(router), path));
}

template <typename T>
T DBusProxy<T>::Read()
{
    // The message made by ReadCall lives until the end of this statement, which is after Send has
    // returned its reply.
    MessagePtr reply = Send(ReadCall().get());
    return ReadReply(reply.get());
}

template <typename T>
MessagePtr DBusProxy<T>::ReadCall() const
{
    return NewCall("Read");
}

template <typename T>
T DBusProxy<T>::ReadReply(DBusMessage* reply) const
{
    DBusMessageIter reader;
    CheckedReader(reply, &reader);
    Wire wire;
    Marshal::Read(&reader, wire);
    return FromWire(wire);
}

template <typename T>
void DBusProxy<T>::Write(const T& value)
{
    const Wire wire = ToWire(value);
    // The check runs before the call is built, so a value it rejects sends nothing to the data
    // store.
    CheckTexts(wire);
    MessagePtr call = NewCall("Write");
    DBusMessageIter writer;
    dbus_message_iter_init_append(call.get(), &writer);
    Marshal::Append(&writer, wire);
    Send(call.get());
}

template <typename T>
void DBusProxy<T>::ChangedStub(DBusMessage* signal)
{
    DBusMessageIter reader;
    dbus_message_iter_init(signal, &reader);
    Wire wire;
    Marshal::Read(&reader, wire);
    Changed(wire);
}

template <typename T>
void DBusProxy<T>::Changed(const Wire& wire)
{
    // Without a handler the wire value is not even converted.
    if (!this->changed)
        return;
    try {
        T value = FromWire(wire);
        this->changed(*this, value);
    } catch (const std::exception& error) {
        LogEscaping(error);
        throw;
    } catch (...) {
        LogEscapingForeign();
        throw;
    }
}

template class DBusProxy<bool>;
template class DBusProxy<ByteBlock>;
template class DBusProxy<DataLoggingSystemState>;
template class DBusProxy<double>;
template class DBusProxy<FileCommand>;
template class DBusProxy<GenerateReportCommand>;
template class DBusProxy<int>;
template class DBusProxy<LinearAnalogSensorInfoList>;
template class DBusProxy<MaterialMap>;
template class DBusProxy<ProportionalOutputMap>;
template class DBusProxy<RegisteredDeviceList>;
template class DBusProxy<std::string>;
template class DBusProxy<StringIntMap>;
template class DBusProxy<Timestamped<int>>;
template class DBusProxy<Timestamped<unsigned short>>;

} // namespace CoreData::DBus
