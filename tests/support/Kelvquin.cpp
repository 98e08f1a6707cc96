/*
 * Test helpers around the kelvquin tool: a root whose fake kelvquin script records its calls, a
 * runner of the built tool that trims its output, and a builder of the SQLite store from SQL
 * scripts.
 */
#include "support/Kelvquin.h"

#include "support/Process.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace coredata::test {

KelvquinRecorder::KelvquinRecorder()
{
    std::filesystem::create_directories(dir_.File("8350/rc"));
    record_ = dir_.File("kelvquin-calls");
    std::string script = dir_.File("8350/rc/kelvquin");
    // The script appends all its arguments, joined by spaces, as one line per call, which Calls
    // reads back line by line.
    WriteFile(script, "#!/bin/sh\necho \"$*\" >> '" + record_ + "'\n");
    // owner_all gives the owner read, write and execute, so the script can be run.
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

std::string RunKelvquin(const std::string& busAddress, const std::vector<std::string>& args)
{
    std::vector<std::string> argv{BuiltProgram("tools/kelvquin/kelvquin")};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = RunProcess(argv, {{"COREDATA_BUS_ADDRESS", busAddress}});
    if (result.exitStatus != 0)
        return "<error>";
    std::string text = result.out;
    // Strips every trailing CR and LF, so "42\r\n" becomes "42"; line ends inside the output stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

void MakeStore(const std::string& root, const std::vector<std::string>& scripts)
{
    std::filesystem::create_directories(root + "/8350/etc");
    for (const std::string& script : scripts) {
        // Each script goes to sqlite3 on stdin against the same database file, so later scripts
        // see what earlier ones made.
        const ProcessResult made = RunProcess({"/bin/sh", "-c", "sqlite3 \"$0\" < \"$1\"", root + "/8350/etc/config.db",
                                               std::string(COREDATA_SOURCE_DIR) + "/" + script});
        if (made.exitStatus != 0)
            throw std::runtime_error("making the store from " + script + ": " + made.err);
    }
}

} // namespace coredata::test
