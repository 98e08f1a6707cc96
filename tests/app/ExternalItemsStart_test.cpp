/*
 * Starts the Trellidon control program on a store written from the external-item catalogue alone,
 * once normally and once with FatalSystemError set. It checks that the program reaches the
 * matching start line. SetUp writes config.db under the recorder's root and starts HoarvendProcess
 * with the shared environment. The test then declares ScannedSerialNumber over the bus, starts the
 * program and reads items back through D-Bus. TearDown ends the program if it was started.
 */
#include "app/ExternalItems.h"

#include "support/CatalogueStore.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/SourceItemScan.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using CoreData::Persistence::ExternalItemCatalogue;
using namespace coredata::test;

const std::string Service = "com.quillanverto.CoreData";

// `fatal` decides whether the store sets FatalSystemError to 1. `startLine` is the start line
// expected for that store.
struct StartCase {
    const char* name;
    bool fatal; // the stored "FatalSystemError"
    const char* startLine;
};

// Lets gtest print a case by its name.
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

// The system on a store made from the item catalogue alone: the store's rows are
// its settings, and nothing else declares an item before the control program
// starts but the persistence daemon and a stand-in for the display.
class CatalogueOnlyStore : public ::testing::TestWithParam<StartCase> {
protected:
    void SetUp() override
    {
        RunProcess({"mkdir", "-p", recorder.Root() + "/8350/etc"});
        // The extra SQL runs after the catalogue rows, so a fatal case only changes the one value.
        ASSERT_NO_THROW(CatalogueStore::WriteStore(
            recorder.Root() + "/8350/etc/config.db", ExternalItems::Catalogue(),
            GetParam().fatal ? "UPDATE sysvar SET value = '1' WHERE id = 'FatalSystemError';\n" : ""));

        env = {{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", recorder.Root()},
               {"COREDATA_CAN0", "sim:can0"},           {"COREDATA_CAN1", "sim:can1"},
               {"COREDATA_CAN_SIM_DIR", canDir.Path()}, {"COREDATA_HALT_COMMAND", "true"}};
        ASSERT_NO_THROW(hoarvend = std::make_unique<HoarvendProcess>(recorder.Root(), env));
    }

    void TearDown() override
    {
        if (program) {
            program->Kill(SIGTERM);
            program->Wait();
        }
    }

    // Starts the control program and waits for its start line or its end.
    void StartTrellidon()
    {
        // The listener must exist before the program starts, because its socket path goes into the
        // environment the program gets.
        logs = std::make_unique<LogListener>(logDir.File("trellidon.sock"));
        env["COREDATA_LOG_SOCKET"] = logs->SocketPath();
        program = std::make_unique<BackgroundProcess>(std::vector<std::string>{BuiltProgram("app/Trellidon"), "--no-daemon"}, env);
        // Returns on a start line or on the program's exit. An exited program then fails the
        // start-line assertion with its log.
        WaitUntil([&] { return !program->Running() || !StartLine().empty(); });
    }

    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts;
        for (const auto& raw : logs->Lines())
            texts.push_back(ParseSyslogLine(raw).text);
        return texts;
    }

    std::string StartLine()
    {
        // Returns the first start line logged, or "" if there is none yet.
        for (const auto& text : Texts())
            if (text == "started" || text == "started - Recovery Mode")
                return text;
        return "";
    }

    std::string Read(const std::string& type, const std::string& name)
    {
        const std::string word = SourceItemScan::WordOf(type);
        // Each item has its own object path, and its interface is named from the type's word. The
        // reply's first argument is the value as text, so strings come back quoted.
        BusReply reply = client.Call(Service, "/com/quillanverto/CoreData/Datum/" + name,
                                     "com.quillanverto.CoreData." + word + "Datum", "Read");
        // Both an error reply and an empty reply read as "<error>".
        return reply.error || reply.args.empty() ? "<error>" : reply.args[0];
    }

    KelvquinRecorder recorder;
    TempDir logDir;
    TempDir canDir;
    DBusDaemon bus;
    // Members are built in declaration order, so the bus exists before the server and client take
    // its address.
    QuindeladProcess server{bus.Address()};
    RawBusClient client{bus.Address()};
    Environment env;
    std::unique_ptr<HoarvendProcess> hoarvend;
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> program;
};

TEST_P(CatalogueOnlyStore, StartsWithoutAMissingItemAndKeepsWhatOthersWrote)
{
    // The display's production test wrote its item before the control program starts.
    BusReply declared = client.Call(Service, "/com/quillanverto/CoreData/Control", "com.quillanverto.CoreData.ServerControl",
                                    "DeclareStringDatum", {WireArg::String("ScannedSerialNumber"), WireArg::String("SN-4711")});
    ASSERT_FALSE(declared.error) << declared.errorMessage;

    StartTrellidon();
    std::string log;
    for (const auto& text : Texts())
        log += text + "\n";
    ASSERT_EQ(StartLine(), GetParam().startLine) << log;
    EXPECT_EQ(log.find("InvalidName"), std::string::npos) << log;
    // The recorder gets calls only when a failure is reported, so any call fails the test.
    EXPECT_TRUE(recorder.Calls().empty()) << "a failure was reported:\n" << log;
    EXPECT_EQ(Read("bool", "FatalSystemError"), GetParam().fatal ? "true" : "false");

    EXPECT_EQ(Read("string", "ScannedSerialNumber"), "\"SN-4711\"") << "the start-up overwrote another program's value";
    // Every catalogue item must be readable with its catalogue type.
    for (const auto& item : ExternalItems::Catalogue().Items())
        EXPECT_NE(Read(item.type, item.name), "<error>") << item.name << " is not there as " << item.type;
}

INSTANTIATE_TEST_SUITE_P(Trellidon, CatalogueOnlyStore,
                         ::testing::Values(StartCase{"Normal", false, "started"}, StartCase{"Recovery", true, "started - Recovery Mode"}),
                         [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

} // namespace
