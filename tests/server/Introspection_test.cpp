/*
 * Checks the D-Bus introspection document the server returns for its control object and for an
 * item of each type. Introspect calls the standard Introspectable method through StoreClient,
 * checks that the reply is a single string, and hands it to Parse. Parse turns the XML into
 * Interface records by plain string searches over its opening tags. The tests then compare member
 * kinds, names, order and argument triples against the ItemTypes table, so adding a type to that
 * table changes what both tests expect.
 */
#include "StoreClient.h"


namespace {

using namespace coredata::test;
using namespace coredata::test::server;

// The parts of an introspection document the protocol fixes.
struct Member {
    std::string kind;  // "method" or "signal"
    std::string name;
    std::vector<std::string> args;  // "name type direction"
};
struct Interface {
    std::string name;
    std::vector<Member> members;
    int properties = 0;
};

std::string Attribute(const std::string& tag, const std::string& name)
{
    // The key carries a leading space and the opening quote, so asking for "type" matches `
    // type="` and not the end of another attribute name. A missing attribute gives "", which is
    // why a signal argument without a direction reads as "sequence t " with a trailing space.
    std::string key = " " + name + "=\"";
    auto at = tag.find(key);
    if (at == std::string::npos)
        return "";
    at += key.size();
    // Takes everything up to the next quote. With no closing quote, find gives npos and substr
    // runs to the end of the tag.
    return tag.substr(at, tag.find('"', at) - at);
}

// Walks the opening tags of the document in order.
std::vector<Interface> Parse(const std::string& document)
{
    std::vector<Interface> interfaces;
    for (auto open = document.find('<'); open != std::string::npos; open = document.find('<', open + 1)) {
        // The tag text lies between '<' and the next '>', so a self-closing tag keeps its trailing
        // '/'. A closing tag such as "/method" gets an empty kind from the next line and matches
        // no branch.
        std::string tag = document.substr(open + 1, document.find('>', open) - open - 1);
        std::string kind = tag.substr(0, tag.find_first_of(" />"));
        if (kind == "interface") {
            interfaces.push_back({Attribute(tag, "name"), {}, 0});
        } else if (interfaces.empty()) {
            // Tags before the first interface, such as the enclosing node, are skipped.
            continue;
        } else if (kind == "property") {
            ++interfaces.back().properties;
        } else if (kind == "arg" && !interfaces.back().members.empty()) {
            interfaces.back().members.back().args.push_back(Attribute(tag, "name") + " " + Attribute(tag, "type") + " " +
                                                            Attribute(tag, "direction"));
        } else if (kind == "method" || kind == "signal") {
            interfaces.back().members.push_back({kind, Attribute(tag, "name"), {}});
        }
    }
    return interfaces;
}

std::vector<Interface> Introspect(StoreClient& store, const std::string& path)
{
    BusReply reply = store.Introspect(path);
    // These are EXPECT, not ASSERT, so a bad reply still reaches the size check below. The empty
    // result there then makes the callers' ASSERT_EQ on the count fail.
    EXPECT_FALSE(reply.error) << reply.errorMessage;
    EXPECT_EQ(reply.signature, "s");
    if (reply.args.size() != 1)
        return {};
    return Parse(reply.args[0]);
}

TEST_F(ServerTest, ControlObjectListsPingTheFifteenDeclaresInOrderSequenceAndChangedNumber)
{
    auto interfaces = Introspect(store, ControlPath);
    // The protocol's own interface comes first and the standard Introspectable second; the tests
    // index on that order.
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[1].name, "org.freedesktop.DBus.Introspectable");
    const Interface& control = interfaces[0];
    EXPECT_EQ(control.name, ControlInterface);
    EXPECT_EQ(control.properties, 0);

    std::vector<std::string> expected{"method Ping"};
    for (const auto& t : ItemTypes())
        expected.push_back("method Declare" + t.word + "Datum");
    expected.push_back("method Sequence");
    expected.push_back("signal ChangedNumber");
    std::vector<std::string> listed;
    for (const auto& m : control.members)
        listed.push_back(m.kind + " " + m.name);
    EXPECT_EQ(listed, expected);

    // There are 18 members: Ping, the 15 Declare methods, Sequence at index 16 and ChangedNumber
    // at 17. Member i+1 is the Declare method for ItemTypes()[i].
    ASSERT_EQ(control.members.size(), 18u);
    EXPECT_EQ(control.members[16].args, std::vector<std::string>{"sequence t out"});
    EXPECT_EQ(control.members[17].args, std::vector<std::string>{"sequence t "});
    EXPECT_TRUE(control.members[0].args.empty());
    auto types = ItemTypes();
    for (std::size_t i = 0; i < types.size(); ++i)
        EXPECT_EQ(control.members[i + 1].args,
                  (std::vector<std::string>{"name s in", "value " + types[i].signature + " in"}))
            << types[i].word;
}

class ItemIntrospection : public ServerTest, public ::testing::WithParamInterface<ItemType> {};

TEST_P(ItemIntrospection, ListsReadWriteAndChangedWithTheTypesSignature)
{
    const ItemType& t = GetParam();
    // An item path exists only once the item is declared, so "Seen" is created with the type's
    // first sample before it is introspected.
    ASSERT_FALSE(store.Declare(t.word, "Seen", t.first).error);
    auto interfaces = Introspect(store, ItemPath("Seen"));
    ASSERT_EQ(interfaces.size(), 2u);
    EXPECT_EQ(interfaces[1].name, "org.freedesktop.DBus.Introspectable");
    const Interface& item = interfaces[0];
    EXPECT_EQ(item.name, ItemInterface(t.word));
    EXPECT_EQ(item.properties, 0);
    ASSERT_EQ(item.members.size(), 3u);
    EXPECT_EQ(item.members[0].kind + " " + item.members[0].name, "method Read");
    EXPECT_EQ(item.members[0].args, std::vector<std::string>{"value " + t.signature + " out"});
    EXPECT_EQ(item.members[1].kind + " " + item.members[1].name, "method Write");
    EXPECT_EQ(item.members[1].args, std::vector<std::string>{"value " + t.signature + " in"});
    EXPECT_EQ(item.members[2].kind + " " + item.members[2].name, "signal Changed");
    EXPECT_EQ(item.members[2].args, std::vector<std::string>{"value " + t.signature + " "});
}

// Each instance is named by the type word, e.g.
// Table/ItemIntrospection.ListsReadWriteAndChangedWithTheTypesSignature/Int32.
INSTANTIATE_TEST_SUITE_P(Table, ItemIntrospection, ::testing::ValuesIn(ItemTypes()),
                         [](const auto& info) { return info.param.word; });

} // namespace
