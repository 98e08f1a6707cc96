#include "support/QuindeladProcess.h"

namespace coredata::test {

std::string QuindeladProcess::Program()
{
    return BuiltProgram("server/quindelad");
}

QuindeladProcess::QuindeladProcess(const std::string& busAddress, const Environment& extra)
{
    Environment env = extra;
    env["COREDATA_BUS_ADDRESS"] = busAddress;
    // Should the server fail, the frame's fatal-error command stays in the test folder.
    env.emplace("COREDATA_ROOT", Dir().Path());
    Start({Program(), "--no-daemon"}, env, "quindelad on " + busAddress);
}

} // namespace coredata::test
