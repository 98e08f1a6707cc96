#pragma once

#include "CoreData/ProportionalOutputInfo.h"

#include <map>
#include <string>

namespace CoreData {

// Output name to its settings range; one map per output type.
using ProportionalOutputMap = std::map<std::string, ProportionalOutputInfo>;

} // namespace CoreData
