#pragma once

#include <map>
#include <string>

namespace CoreData {

using StringIntMap = std::map<std::string, int>;

} // namespace CoreData
