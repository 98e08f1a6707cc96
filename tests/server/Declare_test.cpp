/*
 * Runs declare, read and write calls against the store server through the ServerTest fixture's
 * store client and checks both replies and "Changed" signals. Each BusReply carries the signals
 * that arrived before it, and ChangedSignals picks out the "Changed" ones. Every item type from
 * ItemTypes is tried. The other tests show that the first declaration of a name fixes its type and
 * value, and that reads and writes of undeclared names fail.
 */
#include "StoreClient.h"

namespace {

using namespace coredata::test;
using namespace coredata::test::server;

class EveryItemType : public ServerTest, public ::testing::WithParamInterface<ItemType> {};

// A declared value reads back as sent; a write replaces it, is echoed by
// exactly one "Changed" before its reply, and reads back too.
TEST_P(EveryItemType, DeclareReadWriteRoundTrip)
{
    const ItemType& t = GetParam();
    const std::string name = "Item_" + t.word;
    store.Listen(name);

    // A declaration replies with no arguments.
    BusReply declared = store.Declare(t.word, name, t.first);
    ASSERT_FALSE(declared.error) << declared.errorName << ": " << declared.errorMessage;
    EXPECT_EQ(declared.signature, "");

    BusReply read = store.Read(t.word, name);
    ASSERT_FALSE(read.error) << read.errorMessage;
    EXPECT_EQ(read.signature, t.signature);
    EXPECT_EQ(read.args, std::vector<std::string>{t.first.Text()});

    BusReply written = store.Write(t.word, name, {t.second});
    ASSERT_FALSE(written.error) << written.errorMessage;
    EXPECT_EQ(written.signature, "");
    // The write produces a Changed signal, but the declaration before it does not. The signal
    // carries the new value at the item's path and on its type's interface.
    auto changed = ChangedSignals(written.signalsBefore);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].path, ItemPath(name));
    EXPECT_EQ(changed[0].interface, ItemInterface(t.word));
    EXPECT_EQ(changed[0].signature, t.signature);
    EXPECT_EQ(changed[0].args, std::vector<std::string>{t.second.Text()});

    EXPECT_EQ(store.Read(t.word, name).args, std::vector<std::string>{t.second.Text()});
}

INSTANTIATE_TEST_SUITE_P(Table, EveryItemType, ::testing::ValuesIn(ItemTypes()),
                         [](const auto& info) { return info.param.word; });

TEST_F(ServerTest, FirstDeclarationFixesValueAndTypeAndSendsNoSignal)
{
    store.Listen("X");
    EXPECT_FALSE(store.Declare("Int32", "X", WireArg::Int32(5)).error);
    // Redeclaring with 7 succeeds, keeps the value 5 and sends no signal.
    BusReply again = store.Declare("Int32", "X", WireArg::Int32(7));
    EXPECT_FALSE(again.error);
    EXPECT_TRUE(ChangedSignals(again.signalsBefore).empty());

    // Declaring the name with another type also succeeds with an empty reply, yet no Bool item
    // answers at it afterwards.
    BusReply asBool = store.Declare("Bool", "X", WireArg::Bool(true));
    EXPECT_FALSE(asBool.error);
    EXPECT_EQ(asBool.signature, "");

    EXPECT_TRUE(store.Read("Bool", "X").error);
    BusReply read = store.Read("Int32", "X");
    ASSERT_FALSE(read.error);
    EXPECT_EQ(read.args, std::vector<std::string>{"5"});
    // TakeSignals drains anything still queued, so a late Changed from either redeclaration would
    // also be caught.
    EXPECT_TRUE(ChangedSignals(store.client.TakeSignals()).empty());
}

// Of fifteen declarations of one name with fifteen types, the first makes the
// item; only its type's interface answers at the path.
TEST_F(ServerTest, OneNameKeepsTheTypeOfItsFirstDeclaration)
{
    const auto types = ItemTypes();
    for (const auto& t : types)
        ASSERT_FALSE(store.Declare(t.word, "Shared", t.first).error) << t.word;
    for (const auto& t : types) {
        BusReply read = store.Read(t.word, "Shared");
        // Comparing addresses picks out the first entry of the same vector being iterated.
        if (&t == &types.front()) {
            EXPECT_FALSE(read.error);
            EXPECT_EQ(read.args, std::vector<std::string>{t.first.Text()});
        } else {
            EXPECT_TRUE(read.error) << t.word;
        }
    }
}

TEST_F(ServerTest, NeverDeclaredItemAnswersWithAnError)
{
    EXPECT_TRUE(store.Read("Int32", "Nobody").error);
    // Both a read and a write of an unknown name fail.
    EXPECT_TRUE(store.Write("Int32", "Nobody", {WireArg::Int32(1)}).error);
    // A write does not create the item.
    EXPECT_TRUE(store.Read("Int32", "Nobody").error);
}

} // namespace
