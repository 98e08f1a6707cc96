// candump-sim without COREDATA_CAN_SIM_DIR watches a bus of the default folder, which
// is not the demo's: it says so first, since a watcher of the wrong folder sees nothing.
#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <unistd.h>

namespace {

using namespace coredata::test;

TEST(CandumpDefaultFolder, WithoutTheSettingItNamesTheFolderItWatches)
{
    TempDir dir;
    const std::string err = dir.File("err.txt");
    const std::string program = BuiltProgram("tools/candump-sim");
    const std::string bus = "candump-note-" + std::to_string(getpid());
    BackgroundProcess dump(
        {"/bin/sh", "-c", "exec env -u COREDATA_CAN_SIM_DIR \"$0\" \"$1\" 2>\"$2\"", program, "sim:" + bus, err});
    const std::string note = program + ": COREDATA_CAN_SIM_DIR is not set: sim:" + bus +
                             " is the bus of /tmp/coredata-can (the demo's buses are in $COREDATA_ROOT/run/can)\n";
    // The note comes before the bus is opened, whatever becomes of that.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(err).size() >= note.size() || !dump.Running(); }));
    EXPECT_EQ(ReadFile(err).substr(0, note.size()), note);
    dump.Kill(SIGTERM);
    dump.Wait();
    rmdir(("/tmp/coredata-can/" + bus).c_str());
}

} // namespace
