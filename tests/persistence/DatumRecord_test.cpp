#include "persistence/ConfigurationDatabase.h"
#include "persistence/QuietErrors.h"
#include "persistence/Sqlite3Database.h"
#include "persistence/StatementGuard.h"
#include "persistence/ValueConverter.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "CoreData/DBus/MessageSize.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/ValueTypes.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/lexical_cast.hpp>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <syslog.h>

namespace {

using namespace CoreData;
using CoreData::Database::Sqlite3Database;
using CoreData::Database::StatementGuard;
using CoreData::Persistence::DatumRecord;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using coredata::test::TempDir;
using coredata::test::VirtualClock;

struct Write {
    std::int64_t atMs;
    std::string id;
    std::string text;
    bool operator==(const Write& other) const { return atMs == other.atMs && id == other.id && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const Write& write)
{
    return out << write.id << "=\"" << write.text << "\"@" << write.atMs;
}

// Records over a real `sysvar` table: each record's `committed` slot runs the
// row's UPDATE, as the daemon's does, and a trigger refuses updates while the
// test asks it to.
class RecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LocalFactory::ResetAll();
        factory = std::make_unique<LocalTestFactory>();
        db = std::make_unique<Sqlite3Database>(dir.File("config.db"), true);
        db->Exec("CREATE TABLE sysvar (id TEXT PRIMARY KEY, value TEXT, type TEXT, commit_delay_secs INTEGER, "
                 "category INTEGER)");
        db->Exec("CREATE TABLE control (refuse INTEGER); INSERT INTO control VALUES (0)");
        db->Exec("CREATE TRIGGER refuse BEFORE UPDATE ON sysvar WHEN (SELECT refuse FROM control) "
                 "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    void TearDown() override
    {
        records.clear();
        factory.reset();
    }

    // Replaces the store by one that answers every write with a change
    // notification, as the data store does in the writing process.
    void UseStoreEcho() { factory = std::make_unique<LocalTestFactory>(LocalTestFactory::Echo::Immediate); }

    std::shared_ptr<DatumRecord> Record(const std::string& id, const std::string& type, const std::string& text,
                                        int delay)
    {
        StatementGuard insert(*db, "INSERT INTO sysvar (id, value, type, commit_delay_secs, category) VALUES (?, ?, ?, ?, 0)");
        db->BindText(1, id, insert.Handle());
        db->BindText(2, text, insert.Handle());
        db->BindText(3, type, insert.Handle());
        db->BindInt(4, delay, insert.Handle());
        db->ExecuteStatement(insert.Handle());

        auto record = ConfigurationDatabase::MakeRecord(id, type, text, delay);
        std::function<void(const DatumRecord&)> commit = [this](const DatumRecord& r) {
            writes.push_back(Write{clock.NowMilliseconds(), r.GetId(), r.GetValueText()});
            CoreData::Database::QuietErrors quiet(*db);
            StatementGuard update(*db, "UPDATE sysvar SET value = ? WHERE id = ? ");
            db->BindText(1, r.GetValueText(), update.Handle());
            db->BindText(2, r.GetId(), update.Handle());
            db->ExecuteStatement(update.Handle());
        };
        record->committed.connect(commit);
        records.push_back(record);
        return record;
    }

    std::string Stored(const std::string& id)
    {
        StatementGuard select(*db, "SELECT value FROM sysvar WHERE id = ?");
        db->BindText(1, id, select.Handle());
        EXPECT_TRUE(db->Step(select.Handle())) << id;
        return db->GetText(0, select.Handle()).Value();
    }

    void Refuse(bool on) { db->Exec(on ? "UPDATE control SET refuse = 1" : "UPDATE control SET refuse = 0"); }

    template <typename T>
    std::shared_ptr<Datum<T>> Item(const std::string& id)
    {
        return Factory::latest()->Get<T>(id);
    }

    TempDir dir;
    std::unique_ptr<Sqlite3Database> db;
    VirtualClock clock;
    std::unique_ptr<LocalTestFactory> factory;
    std::vector<Write> writes;
    std::vector<std::shared_ptr<DatumRecord>> records;
};

TEST_F(RecordTest, UnknownTypeTagDeclaresNothing)
{
    for (const char* tag : {"Bool", "BOOL", "bool ", "int", "", "timestamp_ms"}) {
        try {
            ConfigurationDatabase::MakeRecord("X", tag, "V", 0);
            ADD_FAILURE() << "accepted \"" << tag << "\"";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), std::string("Unidentified type in database: id: X value: V type: ") + tag);
        }
    }
    EXPECT_THROW(Item<bool>("X"), Factory::InvalidName);
    EXPECT_THROW(Item<int>("X"), Factory::InvalidName);
}

TEST_F(RecordTest, EveryTypeTagDeclaresItsItemWithTheStoredValue)
{
    const std::string archive = "22 serialization::archive 18 ";
    struct Case {
        const char* tag;
        std::string text;
        bool persisted;
        std::function<bool(const std::string& id)> holds; // the item has the expected type and value
    } cases[] = {
        {"bool", "1", true, [&](auto& id) { return Item<bool>(id)->Read() == true; }},
        {"byte_block", archive + "2 0 7 255", true, [&](auto& id) { return Item<ByteBlock>(id)->Read() == ByteBlock{7, 255}; }},
        {"data_logging_system_state", "not read", false,
         [&](auto& id) { return Item<DataLoggingSystemState>(id)->Read() == DataLoggingSystemState(); }},
        {"double", "2.5", true, [&](auto& id) { return Item<double>(id)->Read() == 2.5; }},
        {"file_command", "/usb/a b.config", true,
         [&](auto& id) { return Item<FileCommand>(id)->Read() == FileCommand{1, "/usb/a b.config"}; }},
        {"generate_report_command", "not read", false,
         [&](auto& id) { return Item<GenerateReportCommand>(id)->Read() == GenerateReportCommand{0, 0, "System", "", false}; }},
        {"int32", "-7", true, [&](auto& id) { return Item<int>(id)->Read() == -7; }},
        {"linear_analog_sensors", "", true, [&](auto& id) { return Item<LinearAnalogSensorInfoList>(id)->Read().empty(); }},
        {"material_map", "", true, [&](auto& id) { return Item<MaterialMap>(id)->Read().empty(); }},
        {"prop_output_map", archive + "0 0 1 0 0 0 1 x 0 0 3 4", true,
         [&](auto& id) { return Item<ProportionalOutputMap>(id)->Read() == ProportionalOutputMap{{"x", {3, 4}}}; }},
        {"registered_devices", archive + "0 0 1 0 0 0 18 5 60 3 1 J 0 0", true,
         [&](auto& id) {
             auto list = Item<RegisteredDeviceList>(id)->Read();
             return list.size() == 1 && list.front().PartNumber == 18 && list.front().NodeID == 60 &&
                    list.front().ModuleNumber == 3 && list.front().Name == "J";
         }},
        {"string", "two words", true, [&](auto& id) { return Item<std::string>(id)->Read() == "two words"; }},
        {"string_int_map", archive + "0 0 1 0 0 0 1 a 1", true,
         [&](auto& id) { return Item<StringIntMap>(id)->Read() == StringIntMap{{"a", 1}}; }},
        {"timestamp", "12", true,
         [&](auto& id) { return Item<Timestamped<int>>(id)->Read() == Timestamped<int>{12, {0, 0}}; }},
        {"timestamp_us", "not read", false,
         [&](auto& id) { return Item<Timestamped<unsigned short>>(id)->Read() == Timestamped<unsigned short>{0, {0, 0}}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        const std::string id = std::string("Item_") + c.tag;
        auto record = Record(id, c.tag, c.text, 0);
        EXPECT_EQ(record->GetId(), id);
        EXPECT_EQ(record->GetValueText(), c.persisted ? c.text : "");
        EXPECT_EQ(record->PolicyKind(), c.persisted ? 1 : 0);
        EXPECT_TRUE(c.holds(id));
    }
    // Declared only: the item changes freely, nothing is written.
    Item<GenerateReportCommand>("Item_generate_report_command")->Write(GenerateReportCommand{1, 2, "a", "b", true});
    EXPECT_TRUE(writes.empty());
}

TEST_F(RecordTest, ItemDeclaredEarlierKeepsItsValue)
{
    factory->DeclareInt32Datum("Known", 9);
    auto record = Record("Known", "int32", "5", 0);
    EXPECT_EQ(Item<int>("Known")->Read(), 9);
    EXPECT_TRUE(writes.empty());
}

TEST_F(RecordTest, DeclareOnlyRecordIsInert)
{
    auto record = Record("Report", "generate_report_command", "anything", 5);
    EXPECT_EQ(record->PolicyKind(), 0);
    record->Flush();
    record->SetFromText("x");
    EXPECT_EQ(Item<GenerateReportCommand>("Report")->Read(), (GenerateReportCommand{0, 0, "System", "", false}));
    EXPECT_EQ(clock.LiveTimers(), 0);

    record->Commit("");
    EXPECT_TRUE(writes.empty());
    record->Commit("x");
    EXPECT_EQ(writes, (std::vector<Write>{{0, "Report", "x"}}));
    EXPECT_EQ(Stored("Report"), "x");
}

TEST_F(RecordTest, NeverCommitRecordOnlyWritesExplicitCommits)
{
    auto record = Record("Count", "int32", "5", -1);
    EXPECT_EQ(record->PolicyKind(), 0);
    EXPECT_EQ(clock.LiveTimers(), 0);
    auto item = Item<int>("Count");
    EXPECT_EQ(item->Read(), 5);
    item->Write(6);
    item->Write(8);
    record->Flush();
    record->SetFromText("7");
    EXPECT_EQ(item->Read(), 8);
    EXPECT_TRUE(writes.empty());

    record->Commit("7");
    record->Commit("7");
    EXPECT_EQ(writes, (std::vector<Write>{{0, "Count", "7"}}));
    EXPECT_EQ(Stored("Count"), "7");
}

TEST_F(RecordTest, ImmediateRecordWritesEachNewTextOnce)
{
    UseStoreEcho();
    auto record = Record("Level", "int32", "3", 0);
    auto item = Item<int>("Level");
    item->Write(4);
    item->Write(4);
    item->Write(4);
    EXPECT_EQ(writes, (std::vector<Write>{{0, "Level", "4"}}));
    item->Write(3);
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_EQ(Stored("Level"), "3");
    EXPECT_EQ(clock.LiveTimers(), 0);
}

TEST_F(RecordTest, SetFromTextWritesTheItem)
{
    auto record = Record("Rate", "double", "1", 0);
    record->SetFromText("2.25");
    EXPECT_EQ(Item<double>("Rate")->Read(), 2.25);
    EXPECT_EQ(Stored("Rate"), "2.25");

    EXPECT_THROW(record->SetFromText("abc"), boost::bad_lexical_cast);
    EXPECT_EQ(Item<double>("Rate")->Read(), 2.25);
}

TEST_F(RecordTest, UnreadableStoredTextStopsTheRecord)
{
    for (int delay : {-1, 0, 5}) {
        const std::string id = "Bad" + std::to_string(delay + 1);
        EXPECT_THROW(ConfigurationDatabase::MakeRecord(id, "int32", "abc", delay), boost::bad_lexical_cast);
        EXPECT_THROW(Item<int>(id), Factory::InvalidName);
    }
    EXPECT_EQ(clock.LiveTimers(), 0);
}

TEST_F(RecordTest, DelayedRecordGathersChangesIntoOneWrite)
{
    struct Step {
        std::int64_t atMs;
        int value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<std::int64_t, std::string>> expected;
    } cases[] = {
        {"back to the stored value", {{0, 4}, {1000, 3}}, {}},
        {"last of several", {{0, 4}, {2000, 6}}, {{5000, "6"}}},
        {"later changes do not postpone", {{0, 4}, {4000, 6}, {6000, 7}}, {{5000, "6"}, {11000, "7"}}},
        {"equal to pending after expiry", {{0, 4}, {7000, 4}}, {{5000, "4"}}},
        {"equal to the stored value", {{0, 3}, {100, 3}}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "Delayed" + std::to_string(n++);
        const std::int64_t start = clock.NowMilliseconds();
        auto record = Record(id, "int32", "3", 5);
        EXPECT_EQ(record->PolicyKind(), 2);
        auto item = Item<int>(id);
        for (const auto& step : c.steps) {
            clock.Advance(start + step.atMs - clock.NowMilliseconds());
            item->Write(step.value);
        }
        clock.Advance(30000);
        std::vector<Write> expected;
        for (const auto& e : c.expected)
            expected.push_back(Write{start + e.first, id, e.second});
        EXPECT_EQ(writes, expected);
        EXPECT_EQ(clock.EnabledTimers(), 0);
        EXPECT_EQ(Stored(id), c.expected.empty() ? "3" : c.expected.back().second);
        writes.clear();
    }
}

TEST_F(RecordTest, DelayedWriteHappensAtExpiryNotBefore)
{
    auto record = Record("Speed", "int32", "3", 5);
    auto item = Item<int>("Speed");
    item->Write(4);
    item->Write(6);
    clock.Advance(4999);
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(Stored("Speed"), "3");
    clock.Advance(1);
    EXPECT_EQ(writes, (std::vector<Write>{{5000, "Speed", "6"}}));
    EXPECT_EQ(Stored("Speed"), "6");
}

TEST_F(RecordTest, DelayedTimestampIgnoresTheStamp)
{
    auto record = Record("Hours", "timestamp", "12", 5);
    auto item = Item<Timestamped<int>>("Hours");
    item->Write(Timestamped<int>{12, {500, 7}});
    EXPECT_EQ(clock.EnabledTimers(), 0);
    item->Write(Timestamped<int>{13, {0, 0}});
    item->Write(Timestamped<int>{13, {900, 1}});
    clock.Advance(5000);
    EXPECT_EQ(writes, (std::vector<Write>{{5000, "Hours", "13"}}));
}

TEST_F(RecordTest, DelayedNaNIsWrittenOnce)
{
    auto record = Record("Ratio", "double", "0", 5);
    auto item = Item<double>("Ratio");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    item->Write(nan);
    EXPECT_EQ(clock.EnabledTimers(), 1);
    clock.Advance(5000);
    // Every NaN is a change, but its text is the same as the row's.
    item->Write(nan);
    EXPECT_EQ(clock.EnabledTimers(), 1);
    clock.Advance(5000);
    EXPECT_EQ(writes, (std::vector<Write>{{5000, "Ratio", "nan"}}));
    EXPECT_EQ(Stored("Ratio"), "nan");
}

// A text archive cannot hold a NaN or an infinity: the text of such a map
// would not read back, so it is refused where the policy commits it, at once
// or at the end of the delay. The row and the record keep their text, the
// refusal is logged once until a text is taken again, and a later sound value
// is written as usual. An import of such a text fails.
TEST_F(RecordTest, TextThatWouldNotReadBackIsRefused)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    auto text = [](const MaterialMap& map) { return CoreData::Persistence::ValueConverter<MaterialMap>().ToText(map); };
    const std::string stored = text({{"Salt", 1.2}});
    for (int delay : {0, 5}) {
        const std::string id = "Densities" + std::to_string(delay);
        auto record = Record(id, "material_map", stored, delay);
        auto item = Item<MaterialMap>(id);
        LogCapture log;
        const std::string refusal = "Not storing the new value of " + id +
                                    ": its text would not read back (input stream error); the row keeps its last value";

        item->Write({{"Salt", nan}});
        clock.Advance(5000);
        item->Write({{"Salt", inf}});
        clock.Advance(5000);
        record->Flush();
        EXPECT_EQ(Stored(id), stored);
        EXPECT_EQ(record->GetValueText(), stored);
        EXPECT_FALSE(record->IsUnwritten());
        EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{refusal});
        EXPECT_EQ(clock.EnabledTimers(), 0);

        item->Write({{"Salt", 1.25}});
        clock.Advance(5000);
        EXPECT_EQ(Stored(id), text({{"Salt", 1.25}}));
        item->Write({{"Salt", -inf}});
        clock.Advance(5000);
        EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{refusal, refusal}));

        EXPECT_THROW(record->CommitOrRestore(text({{"Salt", nan}})), boost::archive::archive_exception);
        EXPECT_EQ(record->GetValueText(), text({{"Salt", 1.25}}));
        EXPECT_EQ(Stored(id), text({{"Salt", 1.25}}));
    }
}

// A value whose declaration at the next start would not fit in a message of the
// bus: refused when its policy commits it, with one line naming the item. The row
// keeps its last value; the item keeps the refused one, since a value given back
// to it could undo a later write on its way: the daemon writes nothing to it. A
// later value is stored as usual. An import gets the refusal as its failure.
TEST_F(RecordTest, ValueTooLargeToDeclareIsRefusedAndTheItemIsLeftAlone)
{
    const std::string large(CoreData::DBus::MaxMessageSize, 'x');
    for (int delay : {0, 5}) {
        const std::string id = "Text" + std::to_string(delay);
        auto record = Record(id, "string", "stored", delay);
        auto item = Item<std::string>(id);
        LogCapture log;

        item->Write(large);
        clock.Advance(5000);
        EXPECT_TRUE(Stored(id) == "stored") << Stored(id).size() << " characters stored";
        EXPECT_TRUE(item->Read() == large) << item->Read().size() << " characters in the item";
        EXPECT_EQ(factory->WriteCount(id), 1u);
        const auto errors = log.Texts(LOG_ERR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind("Not storing the new value of " + id + ": declaring " + id +
                                      " with this value takes a message of ",
                                  0),
                  0u)
            << errors[0];
        EXPECT_NE(errors[0].find("; the row keeps its last value"), std::string::npos) << errors[0];
        EXPECT_EQ(clock.EnabledTimers(), 0);

        item->Write("smaller");
        clock.Advance(5000);
        EXPECT_EQ(Stored(id), "smaller");
        EXPECT_THROW(record->CommitOrRestore(large), CoreData::DBus::MessageTooLarge);
        EXPECT_TRUE(Stored(id) == "smaller") << Stored(id).size() << " characters stored";
    }
    // Committed by itself (a refresh, the start's comparison): the item is not written either.
    auto record = Record("Moved", "string", "stored", 0);
    auto item = Item<std::string>("Moved");
    record->Commit(large);
    EXPECT_TRUE(item->Read() == "stored");
    EXPECT_EQ(factory->WriteCount("Moved"), 0u);
}

// A row's text in another form than the converter's (1.50 for 1.5) holds the
// value all the same: a flush with no change, or a change back to the row's
// value, writes nothing, and the row keeps its form until its value changes.
TEST_F(RecordTest, FlushWritesOnlyAValueTheRowDoesNotHold)
{
    auto offForm = Record("OffForm", "double", "1.50", 5);
    auto canonical = Record("Canonical", "double", "2.5", 5);
    auto devices = Record("Devices", "registered_devices", "", 5);

    // Devices that differ only in their flags, which are not stored.
    RegisteredDevice device;
    device.PartNumber = 18;
    RegisteredDeviceList list{device};
    Item<RegisteredDeviceList>("Devices")->Write(list);
    list.front().Status = 7;
    Item<RegisteredDeviceList>("Devices")->Write(list);
    const std::string devicesText = Stored("Devices");

    for (auto& record : records)
        record->Flush();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].id, "Devices");
    EXPECT_NE(writes[0].text, devicesText);
    EXPECT_EQ(clock.EnabledTimers(), 0);

    // The flag change alone is taken as pending, and its text is the stored one.
    list.front().Status = 1;
    Item<RegisteredDeviceList>("Devices")->Write(list);
    EXPECT_EQ(clock.EnabledTimers(), 1);
    clock.Advance(5000);
    // A change back to the row's value.
    Item<double>("OffForm")->Write(2);
    Item<double>("OffForm")->Write(1.5);
    clock.Advance(5000);
    for (auto& record : records)
        record->Flush();
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(Stored("OffForm"), "1.50");
    EXPECT_EQ(offForm->GetValueText(), "1.50");
    EXPECT_EQ(Stored("Canonical"), "2.5");

    // A new value is written in the converter's form.
    Item<double>("OffForm")->Write(2);
    clock.Advance(5000);
    EXPECT_EQ(Stored("OffForm"), "2");
}

// A value that the store refused, followed by the value the row holds: nothing is
// left to write, and nothing is lost. The row keeps its text, and the record says
// that the earlier failure is over.
TEST_F(RecordTest, UnwrittenValueIsDroppedOnceTheItemHoldsTheRowsValueAgain)
{
    auto record = Record("Rate", "double", "1.50", 0);
    auto item = Item<double>("Rate");
    LogCapture log;
    Refuse(true);
    item->Write(2);
    EXPECT_TRUE(record->IsUnwritten());
    item->Write(1.5);
    EXPECT_FALSE(record->IsUnwritten());
    EXPECT_EQ(record->GetValueText(), "1.50");
    EXPECT_TRUE(record->Retry());
    EXPECT_EQ(writes.size(), 1u) << "only the refused try";
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 1u);
    EXPECT_TRUE(log.Contains("Rate needs no write after an earlier failure: its row holds its value"));

    // A later refusal is logged again, as a new failure.
    item->Write(3);
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 2u);
    Refuse(false);
    EXPECT_TRUE(record->Retry());
    EXPECT_EQ(Stored("Rate"), "3");
}

TEST_F(RecordTest, FailedImmediateWriteIsKeptUntilARetryWritesIt)
{
    auto record = Record("Mode", "string", "a", 0);
    auto item = Item<std::string>("Mode");
    LogCapture log;
    Refuse(true);
    item->Write("b");
    EXPECT_TRUE(record->IsUnwritten());
    EXPECT_EQ(record->GetValueText(), "b");
    EXPECT_EQ(Stored("Mode"), "a");

    // Later tries and later values while the store refuses: still kept, and
    // the failure is not logged again.
    EXPECT_FALSE(record->Retry());
    item->Write("c");
    EXPECT_FALSE(record->Retry());
    EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{
                                      "Writing Mode failed; the value is kept and the row is tried again every second: "
                                      "Running the statement failed: refused"}));
    EXPECT_EQ(Stored("Mode"), "a");

    Refuse(false);
    EXPECT_TRUE(record->Retry());
    EXPECT_FALSE(record->IsUnwritten());
    EXPECT_EQ(Stored("Mode"), "c");
    EXPECT_TRUE(log.Contains("Mode is written after an earlier failure"));
    // Nothing is left to write, and the same value is not written again.
    std::size_t written = writes.size();
    EXPECT_TRUE(record->Retry());
    item->Write("c");
    EXPECT_EQ(writes.size(), written);

    // A new value after the earlier value was written is written at once.
    item->Write("a");
    EXPECT_EQ(Stored("Mode"), "a");
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 1u);
}

TEST_F(RecordTest, UnwrittenValueIsWrittenByTheNextCommitOfAnyText)
{
    auto record = Record("Mode", "string", "a", 0);
    auto item = Item<std::string>("Mode");
    Refuse(true);
    item->Write("b");
    Refuse(false);
    // An echo of the same value is a write now, not a repeat.
    item->Write("b");
    EXPECT_FALSE(record->IsUnwritten());
    EXPECT_EQ(Stored("Mode"), "b");
}

TEST_F(RecordTest, CommitOrRestorePutsTheRecordBackOnFailure)
{
    auto record = Record("Mode", "string", "a", 0);
    Refuse(true);
    EXPECT_THROW(record->CommitOrRestore("b"), std::runtime_error);
    EXPECT_EQ(record->GetValueText(), "a");
    EXPECT_FALSE(record->IsUnwritten());

    // An unwritten text stays unwritten when a later import fails too.
    record->Commit("c");
    EXPECT_THROW(record->CommitOrRestore("d"), std::runtime_error);
    EXPECT_EQ(record->GetValueText(), "c");
    EXPECT_TRUE(record->IsUnwritten());

    Refuse(false);
    record->CommitOrRestore("c");
    EXPECT_FALSE(record->IsUnwritten());
    EXPECT_EQ(Stored("Mode"), "c");
}

TEST_F(RecordTest, FailedDelayedWriteIsKeptAndWrittenAtTheNextFlush)
{
    auto record = Record("Total", "int32", "3", 5);
    auto item = Item<int>("Total");
    item->Write(4);
    Refuse(true);
    clock.Advance(5000);
    EXPECT_EQ(record->GetValueText(), "4");
    EXPECT_TRUE(record->IsUnwritten());
    EXPECT_EQ(Stored("Total"), "3");
    // The record holds the value now; the policy's timer is done.
    EXPECT_EQ(clock.EnabledTimers(), 0);
    record->Flush();
    EXPECT_TRUE(record->IsUnwritten());

    Refuse(false);
    record->Flush();
    EXPECT_EQ(Stored("Total"), "4");
    EXPECT_FALSE(record->IsUnwritten());

    // A retry writes it as well.
    item->Write(5);
    Refuse(true);
    record->Flush();
    Refuse(false);
    EXPECT_TRUE(record->Retry());
    EXPECT_EQ(Stored("Total"), "5");
}

TEST_F(RecordTest, DelaysOutsideTheTimersRange)
{
    // A negative delay other than -1 expires on the next loop pass.
    auto negative = Record("Negative", "int32", "0", -2);
    EXPECT_EQ(negative->PolicyKind(), 2);
    Item<int>("Negative")->Write(1);
    clock.Advance(0);
    EXPECT_EQ(Stored("Negative"), "1");

    // 3,000,000 s does not fit in int milliseconds: the longest interval instead.
    auto huge = Record("Huge", "int32", "0", 3000000);
    Item<int>("Huge")->Write(1);
    clock.Advance(INT_MAX - 1);
    EXPECT_EQ(Stored("Huge"), "0");
    clock.Advance(1);
    EXPECT_EQ(Stored("Huge"), "1");

    auto hugeNegative = Record("HugeNegative", "int32", "0", INT_MIN);
    Item<int>("HugeNegative")->Write(1);
    clock.Advance(0);
    EXPECT_EQ(Stored("HugeNegative"), "1");
}

TEST_F(RecordTest, DestroyedRecordLeavesItsItemAlone)
{
    auto record = Record("Gone", "int32", "3", 5);
    auto item = Item<int>("Gone");
    item->Write(4);
    records.clear();
    record.reset();
    EXPECT_EQ(clock.LiveTimers(), 0);
    item->Write(5);
    clock.Advance(10000);
    EXPECT_TRUE(writes.empty());
}

} // namespace
