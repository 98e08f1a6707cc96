#pragma once

#include <map>
#include <string>

namespace CoreData {

using MaterialMap = std::map<std::string, double>;

} // namespace CoreData
