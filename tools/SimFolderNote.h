#pragma once

#include <string>

namespace tools {

// A simulated bus is a folder of its own under COREDATA_CAN_SIM_DIR: a tool that sends
// to or watches the bus of another folder than the demo's reaches nobody there. For a
// sim:<name> device while COREDATA_CAN_SIM_DIR is not set, the line a tool writes to
// standard error first, naming the folder it takes by default; "" otherwise.
std::string DefaultSimFolderNote(const std::string& program, const std::string& device);

} // namespace tools
