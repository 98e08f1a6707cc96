// candump-sim and cansend-sim without COREDATA_CAN_SIM_DIR take a bus of the default
// folder, which is not the demo's: each says so first, since a watcher of the wrong
// folder sees nothing and a frame sent there reaches nobody.
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

using namespace coredata::test;

std::string Note(const std::string& program, const std::string& bus)
{
    return program + ": COREDATA_CAN_SIM_DIR is not set: sim:" + bus +
           " is the bus of /tmp/coredata-can (the demo's buses are in $COREDATA_ROOT/run/can)\n";
}

TEST(DefaultSimFolder, CandumpNamesTheFolderItWatches)
{
    TempDir dir;
    const std::string err = dir.File("err.txt");
    const std::string program = BuiltProgram("tools/candump-sim");
    const std::string bus = "candump-note-" + std::to_string(getpid());
    BackgroundProcess dump(
        {"/bin/sh", "-c", "exec env -u COREDATA_CAN_SIM_DIR \"$0\" \"$1\" 2>\"$2\"", program, "sim:" + bus, err});
    const std::string note = Note(program, bus);
    // The note comes before the bus is opened, whatever becomes of that.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(err).size() >= note.size() || !dump.Running(); }));
    EXPECT_EQ(ReadFile(err).substr(0, note.size()), note);
    dump.Kill(SIGTERM);
    dump.Wait();
    rmdir(("/tmp/coredata-can/" + bus).c_str());
}

TEST(DefaultSimFolder, CansendNamesTheFolderItSendsTo)
{
    const std::string program = BuiltProgram("tools/cansend-sim");
    const std::string bus = "cansend-note-" + std::to_string(getpid());
    const ProcessResult sent = RunProcess({"env", "-u", "COREDATA_CAN_SIM_DIR", program, "sim:" + bus, "181#0102"});
    rmdir(("/tmp/coredata-can/" + bus).c_str());
    // Sent, to nobody: a warning, not a failure.
    EXPECT_EQ(sent.exitStatus, 0);
    EXPECT_EQ(sent.err, Note(program, bus));

    // With the setting, not a word.
    TempDir dir;
    const ProcessResult quiet = RunProcess({program, "sim:" + bus, "181#0102"}, {{"COREDATA_CAN_SIM_DIR", dir.Path()}});
    EXPECT_EQ(quiet.exitStatus, 0);
    EXPECT_EQ(quiet.err, "");
}

} // namespace
