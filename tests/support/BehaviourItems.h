#pragma once

#include "CoreData/Factory.h"

namespace coredata::test {

// Declares, with the defaults the control program's store gives them, the data-store
// items the behaviours get and do not declare themselves: the outputs of the built-in
// inputs, the calibration lists of the linear analog sensors and the large wing, and
// the wing's limits. Existing items keep their values.
void DeclareBehaviourItems(CoreData::Factory& factory);

} // namespace coredata::test
