/*
 * Builds the standard-error note naming the default simulated-bus folder, or "" when it isn't
 * needed.
 */
#include "tools/SimFolderNote.h"

#include "kit/Settings.h"

#include <cstdlib>

namespace tools {

std::string DefaultSimFolderNote(const std::string& program, const std::string& device)
{
    // rfind at position 0 tests for the prefix.
    if (device.rfind("sim:", 0) != 0 || std::getenv("COREDATA_CAN_SIM_DIR"))
        return "";
    return program + ": COREDATA_CAN_SIM_DIR is not set: " + device + " is the bus of " + kit::Settings::CanSimDir() +
           " (the demo's buses are in $COREDATA_ROOT/run/can)\n";
}

} // namespace tools
