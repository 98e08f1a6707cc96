#include "CoreData/DBus/MessageSize.h"

#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/Marshal.h"
#include "CoreData/DBus/Wire.h"
#include "CoreData/DBus/WireCheck.h"

#include <algorithm>
#include <type_traits>
#include <dbus-c++/error.h>
#include <vector>

namespace CoreData::DBus {

namespace {

// The bytes of a wire value in a message body, by the bus's alignment rules: an
// array's length and every four-byte value on a multiple of 4, doubles and
// structures on a multiple of 8.
std::size_t Align(std::size_t at, std::size_t boundary)
{
    return (at + boundary - 1) / boundary * boundary;
}

template <typename W>
struct Alignment {
    static constexpr std::size_t value = 4; // bool (four bytes on the bus), int, unsigned int, strings and arrays
};
template <>
struct Alignment<double> {
    static constexpr std::size_t value = 8;
};
template <>
struct Alignment<unsigned short> {
    static constexpr std::size_t value = 2;
};
template <>
struct Alignment<unsigned char> {
    static constexpr std::size_t value = 1;
};
template <typename... M>
struct Alignment<::DBus::Struct<M...>> {
    static constexpr std::size_t value = 8;
};

// A basic value takes as many bytes as it is aligned to.
template <typename N>
void Count(std::size_t& at, const N&)
{
    at = Align(at, Alignment<N>::value) + Alignment<N>::value;
}
inline void Count(std::size_t&, const ::DBus::Invalid&) {}
// Its length, its bytes and the closing NUL.
inline void Count(std::size_t& at, const std::string& text)
{
    at = Align(at, 4) + 4 + text.size() + 1;
}
template <typename E>
void Count(std::size_t& at, const std::vector<E>& values);
template <typename... M>
void Count(std::size_t& at, const ::DBus::Struct<M...>& value);

template <typename E>
void Count(std::size_t& at, const std::vector<E>& values)
{
    at = Align(Align(at, 4) + 4, Alignment<E>::value);
    if constexpr (std::is_same_v<E, unsigned char>) {
        at += values.size();
    } else {
        for (const auto& value : values)
            Count(at, value);
    }
}
template <typename... M>
void Count(std::size_t& at, const ::DBus::Struct<M...>& value)
{
    at = Align(at, 8);
    Count(at, value._1), Count(at, value._2), Count(at, value._3), Count(at, value._4);
    Count(at, value._5), Count(at, value._6), Count(at, value._7), Count(at, value._8);
    Count(at, value._9), Count(at, value._10), Count(at, value._11), Count(at, value._12);
    Count(at, value._13), Count(at, value._14), Count(at, value._15), Count(at, value._16);
}

// The whole message as the bus receives it.
std::size_t MarshalledSize(DBusMessage* message)
{
    char* data = nullptr;
    int length = 0;
    if (!dbus_message_marshal(message, &data, &length))
        throw ::DBus::ErrorNoMemory("Out of memory");
    dbus_free(data);
    return static_cast<std::size_t>(length);
}

// Room for every header field of a declaration or a write besides the item's
// name: the paths, interface and member names, the destination and the
// signature take some hundred bytes.
const std::size_t HeaderRoom = 1024;

} // namespace

template <typename T>
MessagePtr NewDeclareCall(const std::string& name, const T& value)
{
    const std::string method = std::string("Declare") + ItemType<T>::Word + "Datum";
    const std::string path = std::string(StoreRootPath) + "/Control";
    MessagePtr call(dbus_message_new_method_call(StoreServiceName, path.c_str(),
                                                 "com.quillanverto.CoreData.ServerControl", method.c_str()));
    const auto wire = ToWire(value);
    CheckTexts(wire);
    DBusMessageIter writer;
    dbus_message_iter_init_append(call.get(), &writer);
    Marshal::Append(&writer, name);
    Marshal::Append(&writer, wire);
    return call;
}

template <typename T>
MessagePtr NewWriteCall(const std::string& name, const T& value)
{
    const std::string path = std::string(StoreRootPath) + "/Datum/" + name;
    MessagePtr call(dbus_message_new_method_call(StoreServiceName, path.c_str(), ItemInterface(ItemType<T>::Word).c_str(),
                                                 "Write"));
    const auto wire = ToWire(value);
    CheckTexts(wire);
    DBusMessageIter writer;
    dbus_message_iter_init_append(call.get(), &writer);
    Marshal::Append(&writer, wire);
    return call;
}

template <typename T>
void CheckMessageSizes(const std::string& name, const T& value)
{
    const auto wire = ToWire(value);
    // The declaration carries the name before the value; the write, which carries
    // the value alone, names the item in its path.
    std::size_t body = 0;
    Count(body, name);
    Count(body, wire);
    if (body + HeaderRoom + name.size() <= MaxMessageSize)
        return;
    const std::size_t declaration = MarshalledSize(NewDeclareCall(name, value).get());
    const std::size_t write = MarshalledSize(NewWriteCall(name, value).get());
    const std::size_t size = std::max(declaration, write);
    if (size > MaxMessageSize)
        throw MessageTooLarge((declaration >= write ? "declaring " : "writing ") + name +
                                  " with this value takes a message of " + std::to_string(size) + " bytes, more than the " +
                                  std::to_string(MaxMessageSize) + " a message of the bus may take",
                              size);
}

#define COREDATA_MESSAGE_SIZE_FORMS(Type, Word)                                                         \
    template MessagePtr NewDeclareCall<Type>(const std::string&, const Type&);                          \
    template MessagePtr NewWriteCall<Type>(const std::string&, const Type&);                            \
    template void CheckMessageSizes<Type>(const std::string&, const Type&);
COREDATA_FOR_EACH_ITEM_TYPE(COREDATA_MESSAGE_SIZE_FORMS)
#undef COREDATA_MESSAGE_SIZE_FORMS

} // namespace CoreData::DBus
