#pragma once

#include "CoreData/DBus/BusConnection.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace CoreData::DBus {

// The largest message the data store's bus takes from a client: its
// "max_message_size", which scripts/bus-limits.conf sets for the truck's bus and
// for the buses of the tests. The bus drops a client that sends a larger message,
// with every call it has under way.
inline constexpr std::size_t MaxMessageSize = 4194304;

// A message that the bus would not take.
class MessageTooLarge : public std::runtime_error {
public:
    MessageTooLarge(const std::string& what, std::size_t size) : std::runtime_error(what), size_(size) {}
    // The bytes the message would take.
    std::size_t Size() const { return size_; }

private:
    std::size_t size_;
};

// The "Declare<word>Datum" call that declares the item with the value, and the
// "Write" call that writes the value to it, as a client sends them. A text that
// the bus cannot carry throws DBus::ErrorInvalidArgs (WireCheck.h).
template <typename T>
MessagePtr NewDeclareCall(const std::string& name, const T& value);
template <typename T>
MessagePtr NewWriteCall(const std::string& name, const T& value);

// Throws MessageTooLarge, naming the item, when the declaration of the item with
// the value or a write of the value would be larger than MaxMessageSize. A value
// far below the limit is passed once its bytes are counted; only one near it is
// marshalled to be measured.
template <typename T>
void CheckMessageSizes(const std::string& name, const T& value);

} // namespace CoreData::DBus
