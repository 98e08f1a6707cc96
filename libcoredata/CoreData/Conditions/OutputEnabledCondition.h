#pragma once

#include "CoreData/Conditions/ICondition.h"

namespace CoreData {

// Whether the hardware configuration enables outputs of the kind (an OutputType
// value), as a condition over the configuration items that follows their later
// changes. On/off, switch and joystick outputs are always enabled; "Error" and
// any value outside the table give a false condition. The factory's errors pass on.
ConditionPtr MakeOutputEnabledCondition(int outputType);

} // namespace CoreData
