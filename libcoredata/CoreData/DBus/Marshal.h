/*
 * Append and Read map the store's C++ wire types onto the bus library's C message iterators: basic
 * values go through the fixed-width bus type, a byte vector as one fixed array, other vectors
 * element by element under the element's signature, and a Struct as a bus structure of its sixteen
 * members, of which those of type Invalid write and read nothing. Each Read steps the outer
 * iterator past the value it took, so successive Reads walk the arguments in order.
 */
#pragma once

#include <dbus-c++/types.h>
#include <dbus/dbus.h>
#include <string>
#include <vector>

// Writing and reading the wire values of the data store with the bus library's C
// iterators. Readers trust the signature: callers check it first (WireCheck.h).
namespace CoreData::DBus::Marshal {

inline void Append(DBusMessageIter* iter, bool value)
{
    // dbus_bool_t is four bytes and the bus takes only TRUE or FALSE, so the bool is widened
    // rather than passed by address.
    dbus_bool_t b = value ? TRUE : FALSE;
    dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &b);
}
inline void Append(DBusMessageIter* iter, int value)
{
    // Copying into the fixed-width type makes the pointer handed to the library point at exactly
    // 32 bits, whatever the width of int.
    dbus_int32_t v = value;
    dbus_message_iter_append_basic(iter, DBUS_TYPE_INT32, &v);
}
inline void Append(DBusMessageIter* iter, unsigned short value)
{
    dbus_uint16_t v = value;
    dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT16, &v);
}
inline void Append(DBusMessageIter* iter, unsigned int value)
{
    dbus_uint32_t v = value;
    dbus_message_iter_append_basic(iter, DBUS_TYPE_UINT32, &v);
}
inline void Append(DBusMessageIter* iter, double value)
{
    dbus_message_iter_append_basic(iter, DBUS_TYPE_DOUBLE, &value);
}
// Up to the first NUL byte, like every C string.
inline void Append(DBusMessageIter* iter, const std::string& value)
{
    // The library takes the address of the char pointer, not the characters themselves.
    const char* text = value.c_str();
    dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &text);
}
// Invalid fills the unused Struct slots and adds nothing to the message.
inline void Append(DBusMessageIter*, const ::DBus::Invalid&) {}
// All bytes in one step.
inline void Append(DBusMessageIter* iter, const std::vector<unsigned char>& bytes)
{
    DBusMessageIter array;
    // Signature "y" declares an array of bytes, matching the DBUS_TYPE_BYTE fixed array appended
    // into it.
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "y", &array);
    const unsigned char* data = bytes.data();
    dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size()));
    dbus_message_iter_close_container(iter, &array);
}
// Declared ahead so that a vector of structs and a struct holding vectors find each other's
// overloads.
template <typename E>
void Append(DBusMessageIter* iter, const std::vector<E>& values);
template <typename... M>
void Append(DBusMessageIter* iter, const ::DBus::Struct<M...>& value);

template <typename E>
void Append(DBusMessageIter* iter, const std::vector<E>& values)
{
    DBusMessageIter array;
    // The container needs the element signature before any element, for example "i" for a vector
    // of int.
    const std::string element = ::DBus::type<E>::sig();
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, element.c_str(), &array);
    for (const auto& value : values)
        Append(&array, value);
    dbus_message_iter_close_container(iter, &array);
}
template <typename... M>
void Append(DBusMessageIter* iter, const ::DBus::Struct<M...>& value)
{
    DBusMessageIter members;
    // A structure container takes no signature; its members define it as they are appended.
    dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &members);
    Append(&members, value._1), Append(&members, value._2), Append(&members, value._3), Append(&members, value._4);
    Append(&members, value._5), Append(&members, value._6), Append(&members, value._7), Append(&members, value._8);
    Append(&members, value._9), Append(&members, value._10), Append(&members, value._11), Append(&members, value._12);
    Append(&members, value._13), Append(&members, value._14), Append(&members, value._15), Append(&members, value._16);
    dbus_message_iter_close_container(iter, &members);
}

// B must match the argument's bus type in size, since get_basic writes that many bytes into value.
template <typename B>
void ReadBasic(DBusMessageIter* iter, B& value)
{
    dbus_message_iter_get_basic(iter, &value);
    dbus_message_iter_next(iter);
}
inline void Read(DBusMessageIter* iter, bool& value)
{
    // Read into dbus_bool_t because get_basic writes four bytes, more than a bool holds.
    dbus_bool_t b = FALSE;
    ReadBasic(iter, b);
    value = b;
}
inline void Read(DBusMessageIter* iter, int& value)
{
    dbus_int32_t v = 0;
    ReadBasic(iter, v);
    value = v;
}
inline void Read(DBusMessageIter* iter, unsigned short& value)
{
    dbus_uint16_t v = 0;
    ReadBasic(iter, v);
    value = v;
}
inline void Read(DBusMessageIter* iter, unsigned int& value)
{
    dbus_uint32_t v = 0;
    ReadBasic(iter, v);
    value = v;
}
inline void Read(DBusMessageIter* iter, double& value)
{
    ReadBasic(iter, value);
}
inline void Read(DBusMessageIter* iter, std::string& value)
{
    const char* text = nullptr;
    ReadBasic(iter, text);
    // The text is copied, since the library's pointer lives only as long as the message.
    value = text;
}
inline void Read(DBusMessageIter*, ::DBus::Invalid&) {}
inline void Read(DBusMessageIter* iter, std::vector<unsigned char>& bytes)
{
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    const unsigned char* data = nullptr;
    int count = 0;
    // data points into the message, so the bytes are copied at once; an empty array gives count 0
    // and an empty vector.
    dbus_message_iter_get_fixed_array(&array, &data, &count);
    bytes.assign(data, data + count);
    // The outer iterator, not the inner one, is stepped past the whole array.
    dbus_message_iter_next(iter);
}
template <typename E>
void Read(DBusMessageIter* iter, std::vector<E>& values);
template <typename... M>
void Read(DBusMessageIter* iter, ::DBus::Struct<M...>& value);

template <typename E>
void Read(DBusMessageIter* iter, std::vector<E>& values)
{
    DBusMessageIter array;
    dbus_message_iter_recurse(iter, &array);
    // Elements are read until the inner iterator reaches the array's end; an empty array leaves
    // values empty.
    values.clear();
    while (dbus_message_iter_get_arg_type(&array) != DBUS_TYPE_INVALID) {
        values.emplace_back();
        Read(&array, values.back());
    }
    dbus_message_iter_next(iter);
}
template <typename... M>
void Read(DBusMessageIter* iter, ::DBus::Struct<M...>& value)
{
    DBusMessageIter members;
    dbus_message_iter_recurse(iter, &members);
    // Invalid members read nothing, so the same sixteen calls serve a Struct of any size.
    Read(&members, value._1), Read(&members, value._2), Read(&members, value._3), Read(&members, value._4);
    Read(&members, value._5), Read(&members, value._6), Read(&members, value._7), Read(&members, value._8);
    Read(&members, value._9), Read(&members, value._10), Read(&members, value._11), Read(&members, value._12);
    Read(&members, value._13), Read(&members, value._14), Read(&members, value._15), Read(&members, value._16);
    dbus_message_iter_next(iter);
}

} // namespace CoreData::DBus::Marshal
