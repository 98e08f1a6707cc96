#pragma once

#include "CoreData/Timestamped.h"

#include <ostream>

namespace CoreData {

// A counter sample as the diagnostic logs print it:
// "Value: 517 tv_sec: 12 tv_nsec: 5000 ".
std::ostream& operator<<(std::ostream& stream, const Timestamped<int>& sample);

} // namespace CoreData
