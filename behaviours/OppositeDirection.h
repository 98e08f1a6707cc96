#pragma once

#include "behaviours/Orientation.h"

// Forward and Backward, Left and Right, LeftTwist and RightTwist swap; any other value
// comes back unchanged.
inline int OppositeDirection(int direction)
{
    if (direction < static_cast<int>(Orientation::Forward) || direction > static_cast<int>(Orientation::RightTwist))
        return direction;
    // Orientations come in pairs: even and the next odd value are opposites.
    return direction ^ 1;
}

inline Orientation OppositeDirection(Orientation orientation)
{
    return static_cast<Orientation>(OppositeDirection(static_cast<int>(orientation)));
}
