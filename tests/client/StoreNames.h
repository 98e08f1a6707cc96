#pragma once

#include <string>

// The data store's bus name and the root of its object paths.
namespace coredata::test::client {

inline const std::string Service = "com.quillanverto.CoreData";
inline const std::string Root = "/com/quillanverto/CoreData";

} // namespace coredata::test::client
