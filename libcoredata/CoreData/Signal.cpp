/*
 * Emit does nothing when no handler is set; otherwise it runs the handler before returning.
 */
#include "CoreData/Signal.h"

namespace CoreData {

void Signal::Emit()
{
    if (handler)
        handler();
}

} // namespace CoreData
