#include "support/HoarvendProcess.h"

namespace coredata::test {

std::string HoarvendProcess::Program()
{
    return BuiltProgram("persistence/hoarvend");
}

HoarvendProcess::HoarvendProcess(const std::string& root, const Environment& env)
{
    // It works in the root folder, so nothing it leaves behind lands in the build tree.
    Start({"/bin/sh", "-c", "cd \"$0\" && exec \"$1\" --no-daemon", root, Program()}, env, "hoarvend in " + root);
}

} // namespace coredata::test
