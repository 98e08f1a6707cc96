#include "StoreClient.h"

namespace {

using namespace coredata::test;
using namespace coredata::test::server;
using W = WireArg;

struct BadDeclaration {
    const char* name;
    std::string word;
    std::vector<W> args;
    std::string message;
    std::string itemName;  // a name a later correct declaration takes, "" when the name cannot form a path
};

void PrintTo(const BadDeclaration& c, std::ostream* os)
{
    *os << c.name;
}

class BadDeclarations : public ServerTest, public ::testing::WithParamInterface<BadDeclaration> {};

// A declaration that does not fit is refused, records nothing, and the server
// goes on serving: the name stays free and Ping answers.
TEST_P(BadDeclarations, AreRefusedAndTheServerServesOn)
{
    const BadDeclaration& c = GetParam();
    BusReply refused = store.Declare(c.word, c.args);
    EXPECT_TRUE(refused.error);
    EXPECT_EQ(refused.errorName, InvalidArgs);
    if (!c.message.empty()) {
        EXPECT_EQ(refused.errorMessage, c.message);
    }

    BusReply ping = store.Ping();
    EXPECT_FALSE(ping.error) << ping.errorName << ": " << ping.errorMessage;

    if (!c.itemName.empty()) {
        EXPECT_TRUE(store.Read(c.word, c.itemName).error);
        ASSERT_FALSE(store.Declare("Int32", c.itemName, W::Int32(11)).error);
        EXPECT_EQ(store.Read("Int32", c.itemName).args, std::vector<std::string>{"11"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadDeclarations,
    ::testing::Values(
        BadDeclaration{"name_only", "Int32", {W::String("OnlyName")}, "type mismatch", "OnlyName"},
        BadDeclaration{"nothing", "Int32", {}, "type mismatch", ""},
        BadDeclaration{"name_not_a_string", "Int32", {W::Int32(1), W::Int32(2)}, "type mismatch", ""},
        BadDeclaration{"int_to_file_command", "FileCommand", {W::String("X"), W::Int32(5)}, "structure expected", "X"},
        BadDeclaration{"material_map_as_int_array", "MaterialMap", {W::String("M"), W::Array("i", {W::Int32(1)})},
                       "structure expected", "M"},
        BadDeclaration{"empty_name", "Int32", {W::String(""), W::Int32(1)}, "", ""},
        BadDeclaration{"name_with_dash", "Int32", {W::String("a-b"), W::Int32(1)}, "", ""},
        BadDeclaration{"name_with_slash", "Int32", {W::String("a/b"), W::Int32(1)}, "", ""},
        BadDeclaration{"name_with_trailing_slash", "Int32", {W::String("a/"), W::Int32(1)}, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// "a/b" would form a valid path below the item root: refused all the same.
TEST_F(ServerTest, NameWithSlashMakesNoItem)
{
    EXPECT_TRUE(store.Declare("Int32", "a/b", W::Int32(1)).error);
    EXPECT_TRUE(store.Read("Int32", "a/b").error);
}

// Arguments beyond the expected ones are ignored, by every kind of method.
TEST_F(ServerTest, ExtraArgumentsAreIgnored)
{
    EXPECT_FALSE(store.Declare("Int32", {W::String("Extra"), W::Int32(1), W::String("more")}).error);
    BusReply read = store.Read("Int32", "Extra", {W::String("ignored"), W::Int32(9)});
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.args, std::vector<std::string>{"1"});
    EXPECT_FALSE(store.Write("Int32", "Extra", {W::Int32(2), W::Bool(true)}).error);
    EXPECT_EQ(store.Read("Int32", "Extra").args, std::vector<std::string>{"2"});
    EXPECT_FALSE(store.client.Call(Service, ControlPath, ControlInterface, "Ping", {W::Int32(1)}).error);
}

// Calls outside the interface get the bus library's errors and harm nothing.
TEST_F(ServerTest, UnknownMembersAndInterfacesAreAnsweredWithErrors)
{
    ASSERT_FALSE(store.Declare("Int32", "Known", W::Int32(1)).error);
    EXPECT_TRUE(store.client.Call(Service, ControlPath, ControlInterface, "DeclareNothing").error);
    EXPECT_TRUE(store.client.Call(Service, ItemPath("Known"), ItemInterface("Int32"), "Erase").error);
    EXPECT_TRUE(store.client.Call(Service, ItemPath("Known"), "org.example.Other", "Read").error);
    EXPECT_FALSE(store.Ping().error);
    EXPECT_EQ(store.Read("Int32", "Known").args, std::vector<std::string>{"1"});
}

// The bus allows a method call without an interface; the server refuses it and serves on.
TEST_F(ServerTest, CallsWithoutAnInterfaceAreRefused)
{
    ASSERT_FALSE(store.Declare("Int32", "Plain", W::Int32(4)).error);
    for (const auto& [path, member] : std::vector<std::pair<std::string, std::string>>{
             {ControlPath, "Ping"}, {ControlPath, "Introspect"}, {ItemPath("Plain"), "Read"}, {ItemPath("Nowhere"), "Read"}}) {
        BusReply reply = store.client.Call(Service, path, "", member);
        EXPECT_TRUE(reply.error) << path << " " << member;
    }
    EXPECT_TRUE(store.client.Call(Service, ItemPath("Plain"), "", "Write", {W::Int32(5)}).error);
    EXPECT_FALSE(store.Ping().error);
    EXPECT_EQ(store.Read("Int32", "Plain").args, std::vector<std::string>{"4"});
}

} // namespace
