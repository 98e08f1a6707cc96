#pragma once

#include "server/ChangedCount.h"
#include "server/IntrospectionTable.h"
#include "server/MethodGuard.h"
#include "server/ServerNames.h"
#include "server/WireTypes.h"

#include <dbus-c++/dbus.h>

#include <string>

namespace CoreData::DBus {

// The interface adaptor of an item of value T: the methods "Read" and "Write"
// and the signal "Changed", under the interface named after T's type word.
template <typename T>
class DatumAdaptor : public ::DBus::InterfaceAdaptor {
public:
    using Value = T;

    DatumAdaptor() : ::DBus::InterfaceAdaptor(std::string(InterfacePrefix) + WireType<T>::word + "Datum")
    {
        using Stub = ::DBus::Callback<DatumAdaptor, ::DBus::Message, const ::DBus::CallMessage&>;
        _methods["Read"] = new Stub(this, &DatumAdaptor::ReadStub);
        _methods["Write"] = new Stub(this, &DatumAdaptor::WriteStub);
    }

    ::DBus::IntrospectedInterface* introspect() const override
    {
        static IntrospectionTable table(name());
        static ::DBus::IntrospectedInterface* const data = table.Method("Read", {{"value", WireType<T>::signature, false}})
                                                                .Method("Write", {{"value", WireType<T>::signature, true}})
                                                                .Signal("Changed", {{"value", WireType<T>::signature, false}})
                                                                .Interface();
        return data;
    }

    virtual T Read() = 0;
    virtual void Write(const T& value) = 0;

    // Sends "Changed" with the value from the object's path under this interface,
    // then counts it (ChangedCount), which sends its number right after it.
    void Changed(const T& value)
    {
        ::DBus::SignalMessage signal("Changed");
        ::DBus::MessageIter writer = signal.writer();
        AppendValue(writer, value);
        emit_signal(signal);
        ChangedCount::Count();
    }

private:
    // Arguments of "Read" are not looked at.
    ::DBus::Message ReadStub(const ::DBus::CallMessage& call)
    {
        return MethodGuard::Answer(call, {}, [&](::DBus::MessageIter&) -> ::DBus::Message {
            ::DBus::ReturnMessage reply(call);
            ::DBus::MessageIter writer = reply.writer();
            AppendValue(writer, Read());
            return reply;
        });
    }

    // The reply is built only after Write has returned, so "Changed" leaves first.
    ::DBus::Message WriteStub(const ::DBus::CallMessage& call)
    {
        return MethodGuard::Answer(call, {WireType<T>::signature}, [&](::DBus::MessageIter& arguments) -> ::DBus::Message {
            T value;
            arguments >> value;
            Write(value);
            return ::DBus::ReturnMessage(call);
        });
    }
};

} // namespace CoreData::DBus
