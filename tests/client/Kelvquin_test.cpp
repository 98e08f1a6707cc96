/*
 * Tests the kelvquin command-line tool as a separate process against a real bus daemon and
 * data-store server that each test starts afresh. SetUp declares four items over the server's
 * control interface. Run then launches the built tool with COREDATA_BUS_ADDRESS set to that
 * daemon. Each test checks the tool's exit status and exact output, and reads values back with a
 * second run, so a value only passes if the server kept it between processes.
 */
#include "support/DBusDaemon.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "StoreNames.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// The command-line client against a real server.
namespace {

using namespace coredata::test;

using coredata::test::client::Service;

class Kelvquin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Declares one item of each scalar type the tool handles; N starts at 3, which
        // FailuresGiveOneLineAndAnExitStatus reads back at its end to show that no failed call
        // changed it.
        Declare("Bool", "B", WireArg::Bool(false));
        Declare("Int32", "N", WireArg::Int32(3));
        Declare("Double", "D", WireArg::Double(0));
        Declare("String", "S", WireArg::String("x"));
    }
    // The method name is built from word, so "Int32" calls DeclareInt32Datum; an error reply fails
    // the test, though an ASSERT in a helper returns only from the helper and SetUp goes on.
    void Declare(const std::string& word, const std::string& name, const WireArg& value)
    {
        ASSERT_FALSE(bus.Call(Service, "/com/quillanverto/CoreData/Control", Service + ".ServerControl",
                              "Declare" + word + "Datum", {WireArg::String(name), value})
                         .error);
    }
    // args is taken by value, so putting the program path in front leaves the caller's vector
    // alone; an empty address means the fixture's daemon, and any other text replaces it.
    ProcessResult Run(std::vector<std::string> args, const std::string& address = "")
    {
        args.insert(args.begin(), BuiltProgram("tools/kelvquin/kelvquin"));
        return RunProcess(args, {{"COREDATA_BUS_ADDRESS", address.empty() ? daemon.Address() : address}});
    }

    // Members are built in declaration order, so daemon exists before server and bus read its
    // address; reordering these fields would hand them an address from an unbuilt daemon.
    DBusDaemon daemon;
    QuindeladProcess server{daemon.Address()};
    RawBusClient bus{daemon.Address()};
};

// Every case sets and then gets in two separate runs; for example "1e5" set as a double reads back
// as "100000" and "1" set as a bool reads back as "true".
TEST_F(Kelvquin, SetThenGetFromAnotherProcess)
{
    struct Case {
        const char* type;
        const char* name;
        const char* value;
        const char* shown;
    } cases[] = {
        {"bool", "B", "1", "true"},         {"bool", "B", "false", "false"},
        {"int", "N", "-42", "-42"},
        // A number as it was set: the shortest text that reads back the same value.
        {"double", "D", "0.1", "0.1"},      {"double", "D", "1741.56", "1741.56"},
        {"double", "D", "0.30000000000000004", "0.30000000000000004"},
        {"double", "D", "-2.5e-300", "-2.5e-300"}, {"double", "D", "1e+21", "1e+21"},
        {"double", "D", "36", "36"},        {"double", "D", "150", "150"},
        {"double", "D", "1e5", "100000"},   {"double", "D", "0.0001", "0.0001"},
        {"double", "D", "1532.25", "1532.25"},
        {"string", "S", "a b\tc", "a b\tc"}, {"string", "S", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        ProcessResult set = Run({"set", c.type, c.name, c.value});
        EXPECT_EQ(set.exitStatus, 0) << set.err;
        // A successful set prints nothing on either stream.
        EXPECT_EQ(set.out + set.err, "");
        ProcessResult get = Run({"get", c.type, c.name});
        EXPECT_EQ(get.exitStatus, 0) << get.err;
        EXPECT_EQ(get.out, std::string(c.shown) + "\n");
    }
}

TEST_F(Kelvquin, SetDeclaresAnItemNobodyDeclaredAndWritesIt)
{
    // The match is added before the first set so that no Changed signal on X is missed.
    bus.AddMatch("type='signal',path='/com/quillanverto/CoreData/Datum/X'");
    struct Step {
        std::vector<std::string> args;
        const char* shown;
    } steps[] = {
        {{"set", "bool", "X", "1"}, "true"},  // declares X with true, then writes it
        {{"set", "bool", "X", "0"}, "false"}, // writes the declared item
        {{"set", "bool", "X", "true"}, "true"},
    };
    // Counts the sets made so far, so the third pass expects three Changed signals in all.
    std::size_t writes = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args[3]);
        ProcessResult set = Run(step.args);
        EXPECT_EQ(set.exitStatus, 0) << set.err;
        EXPECT_EQ(set.out + set.err, "");
        // Every set is a write, which the store announces.
        EXPECT_TRUE(bus.WaitForSignals("Changed", ++writes));
        ProcessResult get = Run({"get", "bool", "X"});
        EXPECT_EQ(get.exitStatus, 0) << get.err;
        EXPECT_EQ(get.out, std::string(step.shown) + "\n");
    }
    // An item of another type is not touched.
    ProcessResult other = Run({"set", "int", "X", "5"});
    // X is a bool, so an int set fails with status 1, and the get after it still shows true from
    // the last step.
    EXPECT_EQ(other.exitStatus, 1);
    EXPECT_EQ(other.err, "kelvquin: X does not exist or is not of the requested type\n");
    EXPECT_EQ(Run({"get", "bool", "X"}).out, "true\n");
}

TEST_F(Kelvquin, FailuresGiveOneLineAndAnExitStatus)
{
    // Message tails shared by several cases, so each case spells out only its head.
    const std::string missing = " does not exist or is not of the requested type\n";
    const std::string types = " (bool, int, double, string; record for get)\n";
    const std::string nameRule = ": item names are made of ASCII letters, digits and underscores\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"set", "int", "N", "abc"}, 1, "kelvquin: \"abc\" is not a valid int\n"},
        {{"set", "int", "Missing", "abc"}, 1, "kelvquin: \"abc\" is not a valid int\n"},
        {{"set", "int", "N", "99999999999"}, 1, "kelvquin: \"99999999999\" is not a valid int\n"},
        {{"set", "int", "N", ""}, 1, "kelvquin: \"\" is not a valid int\n"},
        {{"set", "double", "D", "1.5x"}, 1, "kelvquin: \"1.5x\" is not a valid double\n"},
        {{"set", "bool", "B", "yes"}, 1, "kelvquin: \"yes\" is not a valid bool\n"},
        {{"set", "string", "S", "\xff"}, 1, "kelvquin: string is not valid UTF-8\n"},
        {{"get", "float", "N"}, 1, "kelvquin: unknown type \"float\"" + types},
        {{"set", "record", "N", "1"}, 1, "kelvquin: unknown type \"record\"" + types},
        {{"get", "record", "N"}, 1, "kelvquin: N" + missing},
        {{"get", "record", "Missing"}, 1, "kelvquin: Missing" + missing},
        {{"get", "int", "Missing"}, 1, "kelvquin: Missing" + missing},
        {{"get", "bool", "N"}, 1, "kelvquin: N" + missing},
        {{"set", "bool", "N", "1"}, 1, "kelvquin: N" + missing},
        // A name the store cannot hold: the name and the rule, before the store is asked.
        {{"get", "int", "a/b"}, 1, "kelvquin: invalid item name \"a/b\"" + nameRule},
        {{"set", "int", "a/b", "1"}, 1, "kelvquin: invalid item name \"a/b\"" + nameRule},
        {{"set", "double", "a-b", "1"}, 1, "kelvquin: invalid item name \"a-b\"" + nameRule},
        {{"get", "string", ""}, 1, "kelvquin: invalid item name \"\"" + nameRule},
        {{"set", "int", "N"}, 2, ""},
        {{"frob", "int", "N"}, 2, ""},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        std::string command;
        for (const auto& a : c.args)
            command += " " + a;
        SCOPED_TRACE(command);
        ProcessResult result = Run(c.args);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_EQ(result.out, "");
        // Status 2 marks a usage error; only the "kelvquin: usage: " prefix is checked, not the
        // rest of the text.
        if (c.status == 2)
            EXPECT_EQ(result.err.rfind("kelvquin: usage: ", 0), 0u) << result.err;
        else
            EXPECT_EQ(result.err, c.err);
    }
    // Nothing was changed or declared by the failed calls.
    EXPECT_EQ(Run({"get", "int", "N"}).out, "3\n");
    // Missing was named in several failed sets and still does not exist, so none of them declared
    // it.
    EXPECT_EQ(Run({"get", "int", "Missing"}).exitStatus, 1);

    // The path cannot exist, so the connection fails, and the message quotes the address it tried.
    ProcessResult noBus = Run({"get", "int", "N"}, "unix:path=/nonexistent/coredata-test-bus");
    EXPECT_EQ(noBus.exitStatus, 1);
    EXPECT_EQ(noBus.err,
              "kelvquin: cannot connect to the data store's bus at unix:path=/nonexistent/coredata-test-bus; export "
              "COREDATA_BUS_ADDRESS and COREDATA_ROOT as the running system has them (scripts/run prints both)\n");
}

} // namespace
