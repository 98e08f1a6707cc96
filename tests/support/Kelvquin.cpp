#include "support/Kelvquin.h"

#include <filesystem>
#include <sstream>

namespace coredata::test {

KelvquinRecorder::KelvquinRecorder()
{
    std::filesystem::create_directories(dir_.File("8350/rc"));
    record_ = dir_.File("kelvquin-calls");
    std::string script = dir_.File("8350/rc/kelvquin");
    WriteFile(script, "#!/bin/sh\necho \"$*\" >> '" + record_ + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::string> KelvquinRecorder::Calls() const
{
    std::vector<std::string> calls;
    std::istringstream content(ReadFile(record_));
    for (std::string line; std::getline(content, line);)
        calls.push_back(line);
    return calls;
}

} // namespace coredata::test
