#pragma once

#include <dbus-c++/types.h>
#include <dbus/dbus.h>
#include <string>
#include <type_traits>
#include <vector>

namespace CoreData::DBus {

// The bus library aborts the process when it reads an argument of another type
// than it expects, or when it is given a string that is not UTF-8 to send. These
// checks come first, so that such values are refused with an error instead.

// Null when the message's first argument has exactly the signature; otherwise
// the invalid-arguments text that the library's reader would give. The texts are
// static, as the library's errors require.
const char* ArgumentMismatch(DBusMessage* message, const std::string& signature);

// Throws DBus::ErrorInvalidArgs when a text cannot be sent.
void CheckText(const std::string& text);

template <typename N, typename = std::enable_if_t<std::is_arithmetic_v<N>>>
inline void CheckTexts(const N&)
{
}
inline void CheckTexts(const ::DBus::Invalid&) {}
inline void CheckTexts(const std::string& text)
{
    CheckText(text);
}
inline void CheckTexts(const std::vector<unsigned char>&) {}
template <typename E>
void CheckTexts(const std::vector<E>& values);
template <typename T1, typename T2, typename T3, typename T4, typename T5, typename T6, typename T7, typename T8,
          typename T9, typename T10, typename T11, typename T12, typename T13, typename T14, typename T15, typename T16>
void CheckTexts(const ::DBus::Struct<T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, T11, T12, T13, T14, T15, T16>& s);

template <typename E>
void CheckTexts(const std::vector<E>& values)
{
    for (const auto& value : values)
        CheckTexts(value);
}

template <typename T1, typename T2, typename T3, typename T4, typename T5, typename T6, typename T7, typename T8,
          typename T9, typename T10, typename T11, typename T12, typename T13, typename T14, typename T15, typename T16>
void CheckTexts(const ::DBus::Struct<T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, T11, T12, T13, T14, T15, T16>& s)
{
    CheckTexts(s._1), CheckTexts(s._2), CheckTexts(s._3), CheckTexts(s._4), CheckTexts(s._5), CheckTexts(s._6);
    CheckTexts(s._7), CheckTexts(s._8), CheckTexts(s._9), CheckTexts(s._10), CheckTexts(s._11), CheckTexts(s._12);
    CheckTexts(s._13), CheckTexts(s._14), CheckTexts(s._15), CheckTexts(s._16);
}

} // namespace CoreData::DBus
