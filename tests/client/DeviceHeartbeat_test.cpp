#include "support/DBusDaemon.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"
#include "StoreNames.h"

#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The device items between client processes: one process writes, another decodes.
namespace {

using namespace coredata::test;
using W = WireArg;

using coredata::test::client::Service;
const std::string Control = "/com/quillanverto/CoreData/Control";
const unsigned Part = 57241;

std::vector<std::string> FileLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::istringstream in(FileExists(path) ? ReadFile(path) : "");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class DeviceItems : public ::testing::Test {
protected:
    void Declare(const std::string& word, const std::string& name, const W& value)
    {
        const BusReply reply = bus.Call(Service, Control, Service + ".ServerControl", "Declare" + word + "Datum",
                                        {W::String(name), value});
        ASSERT_FALSE(reply.error) << reply.errorMessage;
    }
    void SetDone()
    {
        const BusReply reply = bus.Call(Service, "/com/quillanverto/CoreData/Datum/Done",
                                        Service + ".BoolDatum", "Write", {W::Bool(true)});
        ASSERT_FALSE(reply.error) << reply.errorMessage;
    }
    Environment Env() const { return {{"COREDATA_BUS_ADDRESS", daemon.Address()}, {"COREDATA_ROOT", dir.Path()}}; }
    std::vector<std::string> Argv(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv{BuiltProgram("tests/client/device_items_probe")};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    void Write(const std::vector<std::string>& args)
    {
        const ProcessResult r = RunProcess(Argv(args), Env());
        ASSERT_EQ(r.exitStatus, 0) << r.err;
    }
    // Starts a watcher and waits until it is ready; its lines follow "ready".
    void Watch(const std::vector<std::string>& args)
    {
        watcher = std::make_unique<BackgroundProcess>(Argv(args), Env());
        ASSERT_TRUE(WaitUntil([&] { return !FileLines(output).empty(); }));
        ASSERT_EQ(FileLines(output)[0], "ready");
    }
    // Everything the watcher wrote after "ready", once it has left on "Done": every
    // change written before "Done" has reached it by then.
    std::vector<std::string> Finish()
    {
        SetDone();
        EXPECT_EQ(watcher->Wait(), 0);
        std::vector<std::string> lines = FileLines(output);
        lines.erase(lines.begin());
        return lines;
    }

    TempDir dir;
    const std::string output = dir.File("watcher-lines");
    DBusDaemon daemon;
    QuindeladProcess server{daemon.Address()};
    RawBusClient bus{daemon.Address()};
    std::unique_ptr<BackgroundProcess> watcher;
};

// Module 2 of the part is watched; module 1 changes alongside it.
TEST_F(DeviceItems, HeartbeatLostIsSignalledOnlyOnPresentToAbsent)
{
    Declare("Bool", "Done", W::Bool(false));
    Declare("Bool", "FatalSystemError", W::Bool(false));
    Declare("RegisteredDeviceList", "Devices", W::Array("(iiiiisai)", {}));
    ASSERT_NO_FATAL_FAILURE(Watch({"watch-heartbeat", std::to_string(Part), "2", output}));

    const char* const steps[] = {
        "01", // module 2 absent from the start: nothing was lost
        "11", // present
        "10", // lost (1)
        "00", // still absent: not lost again
        "01", // module 1 lost alone: not the watched one
        "11",
        "1",  // the record disappears: counts as absent (2)
        "11",
        "10", // lost (3)
    };
    for (const char* bits : steps)
        ASSERT_NO_FATAL_FAILURE(Write({"write-devices", std::to_string(Part), bits})) << bits;
    EXPECT_EQ(Finish(), (std::vector<std::string>{"lost", "lost", "lost"}));
    const BusReply fatal = bus.Call(Service, "/com/quillanverto/CoreData/Datum/FatalSystemError", Service + ".BoolDatum", "Read");
    EXPECT_EQ(fatal.args, std::vector<std::string>{"true"}) << "the missing record is reported";
}

TEST_F(DeviceItems, PairingTableWrittenInOneProcessIsDecodedInAnother)
{
    Declare("Bool", "Done", W::Bool(false));
    Declare("ByteBlock", "Pairing_Test", W::Array("y", {}));
    ASSERT_NO_FATAL_FAILURE(Watch({"watch-pairing", "Pairing_Test", output}));

    ASSERT_NO_FATAL_FAILURE(Write({"write-pairing", "Pairing_Test", "3000000001=7", "258=2"}));
    // Version 1, then the records in ascending key order, keys most significant byte first.
    const BusReply stored = bus.Call(Service, "/com/quillanverto/CoreData/Datum/Pairing_Test",
                                     Service + ".ByteBlockDatum", "Read");
    ASSERT_FALSE(stored.error) << stored.errorMessage;
    EXPECT_EQ(stored.args.at(0), "[1, 0, 0, 1, 2, 2, 178, 208, 94, 1, 7]");

    // The same table in another byte form reports no change; a different one does.
    auto rawWrite = [&](const std::vector<int>& bytes) {
        std::vector<W> elements;
        for (int b : bytes)
            elements.push_back(W::Byte(static_cast<uint8_t>(b)));
        const BusReply r = bus.Call(Service, "/com/quillanverto/CoreData/Datum/Pairing_Test",
                                    Service + ".ByteBlockDatum", "Write", {W::Array("y", elements)});
        ASSERT_FALSE(r.error) << r.errorMessage;
    };
    rawWrite({1, 178, 208, 94, 1, 7, 0, 0, 1, 2, 2});                 // same table, keys out of order
    rawWrite({1, 178, 208, 94, 1, 7, 0, 0, 1, 2, 9, 0, 0, 1, 2, 2}); // a later record of a key wins: same again
    rawWrite({1, 0, 0, 0, 5, 1, 0xFF});                                // one record and a cut-off one
    rawWrite({2, 0, 0, 0, 5, 1});                                      // unknown version: empty table

    EXPECT_EQ(Finish(), (std::vector<std::string>{"table", "table 258=2 3000000001=7", "table 5=1", "table"}));
}

} // namespace
