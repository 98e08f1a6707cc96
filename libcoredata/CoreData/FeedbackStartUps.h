#pragma once

#include <string>

namespace CoreData {

// A module's feedback counter item has a process-local int item beside it that counts
// the boot-ups the module's node mapping saw: whoever follows the counter can tell a
// step over a restart of the module from motion. This is that item's name.
inline std::string FeedbackStartUpsName(const std::string& counterItem)
{
    return counterItem + "StartUps";
}

} // namespace CoreData
