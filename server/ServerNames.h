#pragma once

namespace CoreData::DBus {

// The names under which the data store is reached on the bus.
inline constexpr const char* ServiceName = "com.quillanverto.CoreData";
inline constexpr const char* ObjectRoot = "/com/quillanverto/CoreData";
// An interface name is this prefix followed by "ServerControl" or by the type word and "Datum".
inline constexpr const char* InterfacePrefix = "com.quillanverto.CoreData.";

} // namespace CoreData::DBus
