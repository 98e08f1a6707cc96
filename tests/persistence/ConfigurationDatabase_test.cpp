// The daemon's record set over a real store file, with the data items of an
// in-process factory and timers on a virtual clock.

#include "persistence/ConfigurationDatabase.h"
#include "persistence/Sqlite3Database.h"
#include "persistence/ValueConverter.h"

#include "StoreFile.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/ValueTypes.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <syslog.h>
#include <tuple>

namespace {

using namespace CoreData;
using CoreData::Database::Sqlite3Database;
using CoreData::Persistence::ValueConverter;
using coredata::test::FileExists;
using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using coredata::test::StoreFile;
using coredata::test::TempDir;
using coredata::test::VirtualClock;
using coredata::test::WriteFile;

std::string MapText(const StringIntMap& map)
{
    return ValueConverter<StringIntMap>().ToText(map);
}

std::string SensorsText(const std::string& name)
{
    LinearAnalogSensorInfo sensor;
    sensor.Name = name;
    sensor.Units = "psi";
    sensor.InputMax = 5;
    sensor.OutputMax = 3000;
    return ValueConverter<LinearAnalogSensorInfoList>().ToText(LinearAnalogSensorInfoList{sensor});
}

// The daemon's store under a temporary root: its fixed paths (the upgrade
// file above all) lie in the test's folder.
class ConfigurationDatabaseTest : public ::testing::Test {
protected:
    ConfigurationDatabaseTest()
    {
        const char* root = std::getenv("COREDATA_ROOT");
        if (root)
            previousRoot = root;
        setenv("COREDATA_ROOT", dir.Path().c_str(), 1);
        std::filesystem::create_directories(dir.File("8350/etc"));
        LocalFactory::ResetAll();
        factory = std::make_unique<LocalTestFactory>();
    }

    ~ConfigurationDatabaseTest() override
    {
        config.reset();
        factory.reset();
        if (previousRoot)
            setenv("COREDATA_ROOT", previousRoot->c_str(), 1);
        else
            unsetenv("COREDATA_ROOT");
    }

    ConfigurationDatabase& Start()
    {
        config.reset();
        config = std::make_unique<ConfigurationDatabase>(std::make_shared<Sqlite3Database>(store.Path(), true));
        return *config;
    }

    template <typename T>
    std::shared_ptr<Datum<T>> Item(const std::string& name)
    {
        return Factory::latest()->Get<T>(name);
    }

    void Command(int type, const std::string& file) { Item<FileCommand>("DatabaseFileCommand")->Write(FileCommand{type, file}); }
    bool Transferred() { return Item<bool>("TransferSuccessful")->Read(); }
    std::size_t Writes(const std::string& name) { return factory->WriteCount(name); }

    // Refuses every UPDATE of the row while on.
    void RefuseUpdatesOf(const std::string& id)
    {
        store.Exec("CREATE TABLE IF NOT EXISTS refused (id TEXT);"
                   "CREATE TRIGGER IF NOT EXISTS refuse BEFORE UPDATE ON sysvar "
                   "WHEN new.id IN (SELECT id FROM refused) BEGIN SELECT RAISE(ABORT, 'refused'); END;");
        store.Rows("INSERT INTO refused VALUES (?)", {id});
    }
    void AcceptUpdates() { store.Exec("DELETE FROM refused"); }

    TempDir dir;
    StoreFile store{dir.File("config.db")};
    VirtualClock clock;
    LogCapture log;
    std::unique_ptr<LocalTestFactory> factory;
    std::unique_ptr<ConfigurationDatabase> config;
    std::optional<std::string> previousRoot;
};

// --- Start -----------------------------------------------------------------

TEST_F(ConfigurationDatabaseTest, DeclaresEveryRowWithItsStoredValueAndTheOwnItems)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Config_SpreadWidth_m", "double", "7.5", 30);
    store.Add("Config_DemoMode", "bool", "1", -1);
    store.Add("Operation_EngineHours", "timestamp", "412", 60);
    store.Add("XMLWarningAlarmLevels", "string_int_map", MapText({{"SpinnerJam", 2}}), 0);
    store.Add("Operation_GroundSpeedPulse", "timestamp_us", "not read", -1);
    Start();

    EXPECT_EQ(Item<std::string>("Config_TruckName")->Read(), "Truck 12");
    EXPECT_EQ(Item<double>("Config_SpreadWidth_m")->Read(), 7.5);
    EXPECT_EQ(Item<bool>("Config_DemoMode")->Read(), true);
    EXPECT_EQ(Item<Timestamped<int>>("Operation_EngineHours")->Read().value, 412);
    EXPECT_EQ(Item<StringIntMap>("XMLWarningAlarmLevels")->Read(), (StringIntMap{{"SpinnerJam", 2}}));
    EXPECT_EQ(Item<Timestamped<unsigned short>>("Operation_GroundSpeedPulse")->Read().value, 0);
    EXPECT_EQ(Item<FileCommand>("DatabaseFileCommand")->Read(), (FileCommand{1, ""}));
    for (const char* own : {"TransferSuccessful", "Shutdown0Active", "Shutdown3Active"})
        EXPECT_FALSE(Item<bool>(own)->Read()) << own;
    ASSERT_TRUE(config->FindRecord("Config_SpreadWidth_m"));
    EXPECT_EQ(config->FindRecord("Config_SpreadWidth_m")->GetValueText(), "7.5");
    EXPECT_FALSE(config->FindRecord("config_spreadwidth_m"));
    // Loading writes nothing back.
    EXPECT_EQ(store.UpdateCount(), 0);
}

// The data store kept its items while no daemon ran (the daemon was restarted
// alone, and the display or the control program wrote meanwhile). At the start
// each row follows a held value other than its own under its policy; a value
// equal to the row's writes nothing, whatever the form of the row's text.
TEST_F(ConfigurationDatabaseTest, ItemsWrittenWhileNoDaemonRanAreChangesOfTheirRows)
{
    RegisteredDevice device;
    device.PartNumber = 18;
    device.NodeID = 60;
    RegisteredDevice flagged = device;
    flagged.Status = 7;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    const struct {
        const char* id;
        const char* type;
        std::string text; // the row's
        int delay;
        std::function<void(Factory&, const std::string& id)> held; // what the data store holds; none: not declared
        std::vector<std::string> atStart;
        std::vector<std::string> afterTheDelay; // 5 s later
    } rows[] = {
        {"GranularSet_kg_km", "double", "200.0", 0, [](Factory& f, auto& id) { f.Declare<double>(id, 150); }, {"150"}, {"150"}},
        {"SameInAnotherForm", "double", "200.0", 0, [](Factory& f, auto& id) { f.Declare<double>(id, 200); }, {}, {}},
        {"Config_SpreadWidth_m", "double", "7.5", 5, [](Factory& f, auto& id) { f.Declare<double>(id, 9.5); }, {}, {"9.5"}},
        {"DelayedSame", "double", "7.5", 5, [](Factory& f, auto& id) { f.Declare<double>(id, 7.5); }, {}, {}},
        {"NeverWritten", "int32", "5", -1, [](Factory& f, auto& id) { f.Declare<int>(id, 7); }, {}, {}},
        {"Config_TruckName", "string", "Truck 12", 0,
         [](Factory& f, auto& id) { f.Declare<std::string>(id, "Truck 14"); }, {"Truck 14"}, {"Truck 14"}},
        {"BothNaN", "double", "nan", 0, [nan](Factory& f, auto& id) { f.Declare<double>(id, nan); }, {}, {}},
        {"CountWithAnotherStamp", "timestamp", "412", 0,
         [](Factory& f, auto& id) { f.Declare<Timestamped<int>>(id, {412, {90, 5}}); }, {}, {}},
        {"CountWithAnotherValue", "timestamp", "412", 5,
         [](Factory& f, auto& id) { f.Declare<Timestamped<int>>(id, {413, {90, 5}}); }, {}, {"413"}},
        {"DevicesWithOtherFlags", "registered_devices", ValueConverter<RegisteredDeviceList>().ToText({device}), 0,
         [flagged](Factory& f, auto& id) { f.Declare<RegisteredDeviceList>(id, {flagged}); }, {}, {}},
        {"NotHeld", "int32", "5", 0, nullptr, {}, {}},
        {"DeclaredOnly", "generate_report_command", "", 0,
         [](Factory& f, auto& id) { f.Declare<GenerateReportCommand>(id, {1, 2, "a", "b", true}); }, {}, {}},
    };
    for (const auto& row : rows) {
        store.Add(row.id, row.type, row.text, row.delay);
        if (row.held)
            row.held(*factory, row.id);
    }
    Start();
    for (const auto& row : rows)
        EXPECT_EQ(store.Updates(row.id), row.atStart) << row.id;
    clock.Advance(5000);
    for (const auto& row : rows)
        EXPECT_EQ(store.Updates(row.id), row.afterTheDelay) << row.id;
    // The items keep what the data store held.
    EXPECT_EQ(Item<double>("GranularSet_kg_km")->Read(), 150);
    EXPECT_EQ(Item<int>("NeverWritten")->Read(), 7);
    EXPECT_EQ(Item<int>("NotHeld")->Read(), 5);
    EXPECT_EQ(clock.EnabledTimers(), 0);
}

// A held value whose row the store refuses at the start is written once it
// takes writes again; the delayed one waits for the shutdown flush as well.
TEST_F(ConfigurationDatabaseTest, HeldValueRefusedAtTheStartIsWrittenLater)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600);
    factory->Declare<std::string>("Config_TruckName", "Truck 14");
    factory->Declare<double>("Operation_TotalDistance_km", 12);
    factory->Declare<bool>("HoarvendShutdown", false);
    RefuseUpdatesOf("Config_TruckName");
    Start();
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    AcceptUpdates();
    clock.Advance(1000);
    EXPECT_EQ(store.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 14"}));
    EXPECT_TRUE(store.Updates("Operation_TotalDistance_km").empty());
    Item<bool>("Shutdown3Active")->Write(true);
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"12"}));
}

TEST_F(ConfigurationDatabaseTest, UnknownTypeTagStopsTheStartBeforeAnyLaterRow)
{
    store.Add("First", "int32", "1", 0);
    store.Add("Odd", "Int32", "2", 0);
    store.Add("Later", "int32", "3", 0);
    try {
        Start();
        FAIL() << "the start went on";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "Store " + store.Path() + ", row Odd: Unidentified type in database: id: Odd value: 2 type: Int32");
    }
    EXPECT_EQ(Item<int>("First")->Read(), 1);
    EXPECT_THROW(Item<int>("Later"), Factory::InvalidName);
    EXPECT_THROW(Item<FileCommand>("DatabaseFileCommand"), Factory::InvalidName);
}

TEST_F(ConfigurationDatabaseTest, RowsWithNullColumns)
{
    store.Exec("INSERT INTO sysvar VALUES ('Config_TruckName', NULL, 'string', 0, 0);"
               "INSERT INTO sysvar VALUES ('DataLoggingSystemState', NULL, 'data_logging_system_state', -1, 0);");
    Start();
    EXPECT_EQ(Item<std::string>("Config_TruckName")->Read(), "");

    const struct {
        const char* row;
        const char* message;
    } refused[] = {
        {"('Untyped', '1', NULL, 0, 0)", "row Untyped: A sysvar row without id, type or commit_delay_secs: id: Untyped"},
        {"('Undelayed', '1', 'int32', NULL, 0)",
         "row Undelayed: A sysvar row without id, type or commit_delay_secs: id: Undelayed"},
    };
    for (const auto& c : refused) {
        store.Exec(std::string("DELETE FROM sysvar WHERE type IS NULL OR commit_delay_secs IS NULL;"
                               "INSERT INTO sysvar VALUES ") + c.row);
        try {
            Start();
            ADD_FAILURE() << c.row;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), "Store " + store.Path() + ", " + c.message);
        }
    }
}

TEST_F(ConfigurationDatabaseTest, StoreWithoutSysvarStopsTheStart)
{
    store.Exec("DROP TABLE sysvar");
    try {
        Start();
        FAIL() << "the start went on";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "Store " + store.Path() +
                                ", table sysvar: Error while executing sqlite3_prepare_v2(): no such table: sysvar");
    }
    EXPECT_TRUE(log.Contains("no such table: sysvar"));
}

TEST_F(ConfigurationDatabaseTest, EmptyTableStillServesFileCommands)
{
    Start();
    Command(1, dir.File("export.db"));
    EXPECT_TRUE(Transferred());
    StoreFile exported(dir.File("export.db"), false);
    EXPECT_TRUE(exported.Sysvar().empty());
    EXPECT_EQ(exported.Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"sysvar", "updates"}));
}

// --- Commit ----------------------------------------------------------------

TEST_F(ConfigurationDatabaseTest, ImmediateRowIsWrittenAtOnceAndAnEqualTextIsNot)
{
    store.Add("Config_SpinnerAlarmLevel", "int32", "2", 0);
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    Start();
    auto level = Item<int>("Config_SpinnerAlarmLevel");
    level->Write(3);
    EXPECT_EQ(store.Updates("Config_SpinnerAlarmLevel"), (std::vector<std::string>{"3"}));
    level->Write(3);
    Item<std::string>("Config_TruckName")->Write("Truck 12");
    EXPECT_EQ(store.UpdateCount(), 1);
    level->Write(1);
    EXPECT_EQ(store.Updates("Config_SpinnerAlarmLevel"), (std::vector<std::string>{"3", "1"}));
    EXPECT_EQ(store.Value("Config_SpinnerAlarmLevel"), "1");
}

TEST_F(ConfigurationDatabaseTest, DelayedRowIsWrittenOnceAtTheEndOfItsWindowWithTheLastValue)
{
    store.Add("Operation_TotalDistance_km", "double", "10", 5);
    Start();
    auto distance = Item<double>("Operation_TotalDistance_km");
    distance->Write(10.5);
    clock.Advance(2000);
    distance->Write(11);
    clock.Advance(2000);
    distance->Write(11.25);
    clock.Advance(999);
    EXPECT_EQ(store.UpdateCount(), 0);
    clock.Advance(1);
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"11.25"}));
    clock.Advance(60000);
    EXPECT_EQ(store.UpdateCount(), 1);
}

// One write while the store refuses it; nothing is written again after.
TEST_F(ConfigurationDatabaseTest, RefusedUpdateIsWrittenOnceTheStoreTakesWritesAgain)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Config_Other", "int32", "1", 0);
    Start();
    RefuseUpdatesOf("Config_TruckName");
    Item<std::string>("Config_TruckName")->Write("Truck 14");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");

    // Tried every second, quietly, while the store refuses.
    clock.Advance(3000);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    // Other rows are written meanwhile.
    Item<int>("Config_Other")->Write(2);
    EXPECT_EQ(store.Value("Config_Other"), "2");

    AcceptUpdates();
    clock.Advance(1000);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(Writes("Config_TruckName"), 1u);
    EXPECT_EQ(log.Texts(LOG_ERR),
              (std::vector<std::string>{"Writing Config_TruckName failed; the value is kept and the row is tried again "
                                        "every second: Running the statement failed: refused"}));
    EXPECT_TRUE(log.Texts(LOG_CRIT).empty());
    // Nothing is left to retry.
    EXPECT_EQ(clock.EnabledTimers(), 0);
}

// A store opened read-only, its lock not taken yet: a setting and a delayed
// value flushed are kept. The retry that follows the right to write the store
// writes both, and a later setting is written at once.
TEST_F(ConfigurationDatabaseTest, RowsKeptByAReadOnlyStoreAreWrittenByTheFirstRetryThatMayWrite)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0);
    store.Add("Operation_TotalDistance_km", "double", "10", 60);
    bool mayWrite = false;
    config = std::make_unique<ConfigurationDatabase>(
        std::make_shared<Sqlite3Database>(store.Path(), true, [&mayWrite] { return mayWrite; }));
    Item<std::string>("Config_TruckName")->Write("Truck 14");
    Item<double>("Operation_TotalDistance_km")->Write(11);
    Item<bool>("Shutdown0Active")->Write(true);
    clock.Advance(2500);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");

    mayWrite = true;
    clock.Advance(499);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    clock.Advance(1);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11");
    Item<std::string>("Config_TruckName")->Write("Truck 15");
    EXPECT_EQ(store.Updates("Config_TruckName"), (std::vector<std::string>{"Truck 14", "Truck 15"}));
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 2u);
    EXPECT_EQ(clock.EnabledTimers(), 0);
}

TEST_F(ConfigurationDatabaseTest, RowRefusedForGoodDoesNotHoldUpTheRetryOfOthers)
{
    store.Add("Config_A", "int32", "0", 0);
    store.Add("Config_B", "int32", "0", 0);
    Start();
    RefuseUpdatesOf("Config_A");
    RefuseUpdatesOf("Config_B");
    Item<int>("Config_A")->Write(1);
    Item<int>("Config_B")->Write(1);
    store.Exec("DELETE FROM refused WHERE id = 'Config_B'");
    clock.Advance(2000);
    EXPECT_EQ(store.Value("Config_B"), "1");
    EXPECT_EQ(store.Value("Config_A"), "0");
    EXPECT_EQ(clock.EnabledTimers(), 1);
}

// An import whose rows were committed while the daemon did not see it to its
// end: the rows are the truth where the data store still holds what the import
// replaced, and a value written since wins as ever. The note goes with the start.
TEST_F(ConfigurationDatabaseTest, UnfinishedImportIsCompletedFromItsRowsAtTheStart)
{
    for (const char* id : {"Config_NotHandedOn", "Config_HandedOn", "Config_WrittenSince"})
        store.Add(id, "string", "imported", 0, 2);
    store.Add("Config_NotImported", "string", "stored", 0, 2);
    store.Exec("CREATE TABLE pending_import (id TEXT PRIMARY KEY, previous TEXT);"
               "INSERT INTO pending_import VALUES ('Config_NotHandedOn', 'before'), ('Config_HandedOn', 'before'),"
               " ('Config_WrittenSince', 'before'), ('Config_NoSuchRow', 'before');");
    // The data store ran on.
    factory->Declare<std::string>("Config_NotHandedOn", "before");
    factory->Declare<std::string>("Config_HandedOn", "imported");
    factory->Declare<std::string>("Config_WrittenSince", "a client's");
    factory->Declare<std::string>("Config_NotImported", "written meanwhile");
    Start();

    const std::map<std::string, std::string> expected = {{"Config_NotHandedOn", "imported"},
                                                         {"Config_HandedOn", "imported"},
                                                         {"Config_WrittenSince", "a client's"},
                                                         {"Config_NotImported", "written meanwhile"}};
    for (const auto& [id, value] : expected) {
        EXPECT_EQ(Item<std::string>(id)->Read(), value) << id;
        EXPECT_EQ(store.Value(id), value) << id;
    }
    EXPECT_EQ(Writes("Config_NotHandedOn"), 1u);
    EXPECT_EQ(Writes("Config_HandedOn"), 0u);
    EXPECT_TRUE(store.PendingImport().empty());
    EXPECT_TRUE(log.Contains("An import that ended unfinished is completed from its 4 rows"));
}

// --- Shutdown --------------------------------------------------------------

class ShutdownTest : public ConfigurationDatabaseTest {
protected:
    void SetUp() override
    {
        store.Add("Operation_TotalDistance_km", "double", "10", 3600);
        store.Add("Operation_EngineHours", "timestamp", "412", 3600);
        store.Add("Config_TruckName", "string", "Truck 12", 0);
        factory->Declare<bool>("HoarvendShutdown", false);
        Start();
        distance = Item<double>("Operation_TotalDistance_km");
        hours = Item<Timestamped<int>>("Operation_EngineHours");
    }

    static Timestamped<int> Hours(int value)
    {
        Timestamped<int> t;
        t.value = value;
        return t;
    }

    std::shared_ptr<Datum<double>> distance;
    std::shared_ptr<Datum<Timestamped<int>>> hours;
};

TEST_F(ShutdownTest, EachFirstPhaseWriteFlushesTheDelayedRows)
{
    distance->Write(11);
    hours->Write(Hours(413));
    Item<bool>("Shutdown0Active")->Write(true);
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"11"}));
    EXPECT_EQ(store.Updates("Operation_EngineHours"), (std::vector<std::string>{"413"}));

    distance->Write(12);
    // The written value does not matter.
    Item<bool>("Shutdown0Active")->Write(false);
    EXPECT_EQ(store.Updates("Operation_TotalDistance_km"), (std::vector<std::string>{"11", "12"}));
    EXPECT_EQ(store.Updates("Operation_EngineHours"), (std::vector<std::string>{"413"}));
    EXPECT_FALSE(Item<bool>("HoarvendShutdown")->Read());
    EXPECT_EQ(Writes("HoarvendShutdown"), 0u);

    // File commands are still served.
    Command(1, dir.File("export.db"));
    EXPECT_TRUE(FileExists(dir.File("export.db")));
    EXPECT_TRUE(Transferred());
}

TEST_F(ShutdownTest, FlushRetriesUnwrittenRowsOfEveryPolicy)
{
    RefuseUpdatesOf("Config_TruckName");
    Item<std::string>("Config_TruckName")->Write("Truck 14");
    AcceptUpdates();
    // Before the retry timer's second has passed.
    Item<bool>("Shutdown0Active")->Write(true);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
}

TEST_F(ShutdownTest, FinalPhaseFlushesPastAFailingRowAndStopsServingFileCommands)
{
    distance->Write(11);
    hours->Write(Hours(413));
    RefuseUpdatesOf("Operation_TotalDistance_km");
    Item<bool>("Shutdown3Active")->Write(false);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");
    EXPECT_EQ(store.Updates("Operation_EngineHours"), (std::vector<std::string>{"413"}));
    EXPECT_TRUE(log.Contains("Writing Operation_TotalDistance_km failed; the value is kept and the row is tried "
                             "again every second: Running the statement failed: refused"));
    // Not safe while a row is unwritten, also after a retry that is refused again.
    EXPECT_TRUE(log.Contains("\"HoarvendShutdown\" waits until the store has taken every row; not written yet: 1"));
    clock.Advance(1000);
    EXPECT_FALSE(Item<bool>("HoarvendShutdown")->Read());
    EXPECT_EQ(Writes("HoarvendShutdown"), 0u);

    // No more file commands, no more shutdown handling...
    AcceptUpdates();
    Command(1, dir.File("export.db"));
    EXPECT_FALSE(FileExists(dir.File("export.db")));
    Item<bool>("Shutdown0Active")->Write(true);
    Item<bool>("Shutdown3Active")->Write(true);
    EXPECT_EQ(Writes("HoarvendShutdown"), 0u);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");

    // ...but the rows are still written: the unwritten one by the retry, which
    // then reports the store safe, the others under their policies.
    clock.Advance(1000);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11");
    EXPECT_TRUE(Item<bool>("HoarvendShutdown")->Read());
    EXPECT_EQ(Writes("HoarvendShutdown"), 1u);
    Item<std::string>("Config_TruckName")->Write("Truck 14");
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    hours->Write(Hours(414));
    clock.Advance(3600 * 1000);
    EXPECT_EQ(store.Value("Operation_EngineHours"), "414");
}

// Changes the bus dropped on their way to the daemon: the values are read from
// the data store again at the next loop pass, and before a shutdown phase is
// handled. While that fails, "HoarvendShutdown" waits; the retry every second
// reads them once it can and then reports the store safe.
TEST_F(ShutdownTest, MissedChangesAreReadAgainBeforeTheStoreIsReportedSafe)
{
    int reads = 0;
    bool refused = true;
    config->SetReadAgain([&] {
        ++reads;
        if (refused)
            throw std::runtime_error("no answer");
        // As the data store hands the values over: the change of the distance the daemon missed.
        distance->Write(11);
    });
    config->OnMissedChanges();
    clock.Advance(0);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(log.Contains("Taking the values from the data store again failed: no answer"));

    Item<bool>("Shutdown3Active")->Write(true);
    EXPECT_EQ(reads, 2);
    clock.Advance(1000);
    EXPECT_EQ(reads, 3);
    EXPECT_FALSE(Item<bool>("HoarvendShutdown")->Read());
    EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{"Taking the values from the data store again failed: no answer"});
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");

    refused = false;
    clock.Advance(1000);
    EXPECT_EQ(reads, 4);
    EXPECT_TRUE(Item<bool>("HoarvendShutdown")->Read());
    // The delayed value the read brought is written under its policy.
    clock.Advance(3600 * 1000);
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11");
    EXPECT_EQ(log.Texts(LOG_WARNING), std::vector<std::string>{"The bus dropped changes of the data store on their way "
                                                                "to hoarvend; every value is taken from the data store "
                                                                "again"});
}

// The rows a locked store refused are written by the retry every second, also
// while the values of dropped changes cannot be read again: neither waits for the
// other.
TEST_F(ShutdownTest, UnwrittenRowsAreRetriedWhileTheValuesCannotBeReadAgain)
{
    int reads = 0;
    config->SetReadAgain([&] {
        ++reads;
        throw std::runtime_error("no answer");
    });
    RefuseUpdatesOf("Config_TruckName");
    Item<std::string>("Config_TruckName")->Write("Truck 14");
    config->OnMissedChanges();
    clock.Advance(0);
    AcceptUpdates();
    clock.Advance(1000);
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(reads, 2);
    // The reads go on every second.
    clock.Advance(1000);
    EXPECT_EQ(reads, 3);
}

// Before the daemon ends (the bus lost, the data store gone) the delayed values are
// written and the unwritten rows tried once more, quietly: no try follows, so no
// line says one will. One line names the rows left, whose values are lost, and
// the changes that could not be read again; nothing is said when nothing is lost.
struct EndCase {
    const char* name;
    std::vector<std::string> refused;
    bool missed;
    std::vector<std::string> errors;
};

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndTest : public ShutdownTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, NamesWhatIsLeftUnwrittenInOneLine)
{
    const EndCase& c = GetParam();
    config->SetReadAgain([] { throw std::runtime_error("no answer"); });
    for (const auto& id : c.refused)
        RefuseUpdatesOf(id);
    Item<std::string>("Config_TruckName")->Write("Truck 14");
    distance->Write(11);
    if (c.missed) {
        config->OnMissedChanges();
        clock.Advance(0);
    }
    log.Clear();
    config->BeforeTheEnd();
    EXPECT_EQ(log.Texts(LOG_ERR), c.errors);
    EXPECT_EQ(log.Lines().size(), c.errors.size());
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), c.refused.size() == 2 ? "10" : "11");
}

INSTANTIATE_TEST_SUITE_P(
    ShutdownTest, EndTest,
    ::testing::Values(EndCase{"NothingLost", {}, false, {}},
                      EndCase{"OneRow", {"Config_TruckName"}, false,
                              {"hoarvend ends with 1 row unwritten: Config_TruckName; its value is lost"}},
                      EndCase{"TwoRowsInTheStoresOrder",
                              {"Operation_TotalDistance_km", "Config_TruckName"},
                              false,
                              {"hoarvend ends with 2 rows unwritten: Operation_TotalDistance_km, Config_TruckName; "
                               "their values are lost"}},
                      EndCase{"DroppedChangesNotReadAgain", {}, true,
                              {"hoarvend ends with every row written, but the changes the bus dropped were not read "
                               "again: their values are lost"}},
                      EndCase{"RowsAndDroppedChanges", {"Config_TruckName"}, true,
                              {"hoarvend ends with 1 row unwritten: Config_TruckName; its value is lost, as are those "
                               "of the changes the bus dropped, which were not read again"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The store as the daemon reaches it, counting the statements that met another
// connection's lock while they were to wait for it: each of them waited out the
// lock's whole time-out.
class LockCountingDatabase : public Sqlite3Database {
public:
    using Sqlite3Database::Sqlite3Database;

    bool SetLockWaiting(bool on) override
    {
        waiting = on;
        return Sqlite3Database::SetLockWaiting(on);
    }
    void ExecuteStatement(CoreData::Database::StatementHandle statement) override
    {
        try {
            Sqlite3Database::ExecuteStatement(statement);
        } catch (const std::runtime_error& e) {
            if (waiting && std::string(e.what()).find("database is locked") != std::string::npos)
                ++waitedOut;
            throw;
        }
    }

    bool waiting = true;
    int waitedOut = 0;
};

// Another connection holds the store while settings and delayed values wait for it,
// and then the daemon ends. A store held for one write is held for the next: only the
// first write that meets the lock waits for it, and then each retry pass once, so the
// end names every row at once, however many there are.
TEST_F(ConfigurationDatabaseTest, AStoreHeldByAnotherConnectionIsWaitedForOnceAndNotForEachRow)
{
    const int rows = 10;
    for (int row = 0; row < rows; ++row) {
        store.Add("Config_Row" + std::to_string(row), "int32", "0", 0);
        store.Add("Operation_Row" + std::to_string(row), "int32", "0", 3600);
    }
    auto database = std::make_shared<LockCountingDatabase>(store.Path(), true);
    config = std::make_unique<ConfigurationDatabase>(database);
    for (int row = 0; row < rows; ++row)
        Item<int>("Operation_Row" + std::to_string(row))->Write(row + 1);
    store.Exec("BEGIN EXCLUSIVE");
    for (int row = 0; row < rows; ++row)
        Item<int>("Config_Row" + std::to_string(row))->Write(row + 1);
    EXPECT_EQ(database->waitedOut, 1) << "each setting waited for the lock";
    clock.Advance(1000);
    EXPECT_EQ(database->waitedOut, 2) << "the retry pass";

    config->BeforeTheEnd();
    EXPECT_EQ(database->waitedOut, 2) << "the end waited for the lock";
    const auto errors = log.Texts(LOG_ERR);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().rfind("hoarvend ends with " + std::to_string(2 * rows) + " rows unwritten: ", 0), 0u)
        << errors.back();
    store.Exec("COMMIT");
    EXPECT_EQ(store.UpdateCount(), 0);
}

// The kept rows of a store held by another connection reach it in one transaction
// once it lets go, however many there are: the retry pass begins one, and every row is
// written within it.
class TransactionCountingDatabase : public Sqlite3Database {
public:
    using Sqlite3Database::Sqlite3Database;

    CoreData::Database::StatementHandle Prepare(const std::string& sql) override
    {
        const bool update = sql.rfind("UPDATE", 0) == 0;
        if (sql.rfind("BEGIN", 0) == 0)
            inTransaction = true, ++transactions;
        else if (sql.rfind("COMMIT", 0) == 0 || sql.rfind("ROLLBACK", 0) == 0)
            inTransaction = false;
        else if (update && !inTransaction)
            ++transactions;
        updates += update ? 1 : 0;
        return Sqlite3Database::Prepare(sql);
    }

    bool inTransaction = false;
    int transactions = 0;
    int updates = 0;
};

TEST_F(ConfigurationDatabaseTest, KeptRowsReachTheStoreInOneTransactionOnceItTakesThem)
{
    const int rows = 200;
    store.Exec("BEGIN");
    for (int row = 0; row < rows; ++row)
        store.Add("Config_Row" + std::to_string(row), "int32", "0", row % 2 == 0 ? 0 : 3600);
    store.Exec("COMMIT");
    factory->Declare<bool>("HoarvendShutdown", false);
    auto database = std::make_shared<TransactionCountingDatabase>(store.Path(), true);
    config = std::make_unique<ConfigurationDatabase>(database);
    store.Exec("BEGIN EXCLUSIVE");
    for (int row = 0; row < rows; ++row)
        Item<int>("Config_Row" + std::to_string(row))->Write(row + 1);
    // The delayed rows flushed by the first phase are kept with the others.
    Item<bool>("Shutdown0Active")->Write(true);
    EXPECT_EQ(store.UpdateCount(), 0);
    store.Exec("COMMIT");

    database->transactions = 0;
    database->updates = 0;
    clock.Advance(1000);
    EXPECT_EQ(database->transactions, 1);
    EXPECT_EQ(database->updates, rows);
    EXPECT_EQ(store.UpdateCount(), rows);
    EXPECT_EQ(store.Value("Config_Row199"), "200");
    EXPECT_EQ(clock.EnabledTimers(), 0);

    // The final phase's flush and the kept rows likewise.
    store.Exec("BEGIN EXCLUSIVE");
    for (int row = 0; row < rows; ++row)
        Item<int>("Config_Row" + std::to_string(row))->Write(-row);
    store.Exec("COMMIT");
    database->transactions = 0;
    Item<bool>("Shutdown3Active")->Write(true);
    EXPECT_EQ(database->transactions, 1);
    EXPECT_EQ(store.Value("Config_Row199"), "-199");
    EXPECT_TRUE(Item<bool>("HoarvendShutdown")->Read());
}

// A store whose rows do not hold every value the data store acknowledged: another
// connection deleted a row, or another file took the store's place while it was
// served (an older copy lacking rows, a text file, a database without `sysvar`). The
// values the store cannot hold are kept, said once, "HoarvendShutdown" waits for them,
// and the end names them; a row is never made. An older copy's rows that hold older
// values are written again, and once a write has reached the new file one line says
// so. The store put back (the row given back, the file renamed back), the retry writes
// every kept value and the store is safe.
struct LostRows {
    const char* name;
    // What happens to the store, and how it is put back; <P> stands for its path.
    std::function<void(const std::string&)> fault;
    std::function<void(const std::string&)> putBack;
    // The lines that say it, and those once it is put back; <P> stands for the path.
    std::vector<std::string> lines;
    std::vector<std::string> linesPutBack;
    std::vector<std::string> unwritten;
};

void PrintTo(const LostRows& c, std::ostream* os)
{
    *os << c.name;
}

class LostRowsTest : public ConfigurationDatabaseTest, public ::testing::WithParamInterface<LostRows> {};

// Renames the store aside and puts the file made by `make` in its place.
void ReplaceStore(const std::string& path, const std::function<void(const std::string&)>& make)
{
    ASSERT_EQ(std::rename(path.c_str(), (path + ".aside").c_str()), 0);
    make(path + ".new");
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
}

// The store renamed back over what took its place.
void RenameBack(const std::string& path)
{
    ASSERT_EQ(std::rename((path + ".aside").c_str(), path.c_str()), 0);
}

std::string ExpandedPath(std::string line, const std::string& path)
{
    for (std::size_t at; (at = line.find("<P>")) != std::string::npos;)
        line.replace(at, 3, path);
    return line;
}

const std::string Replaced = "<P> was replaced while it was served";
const std::string WrittenFromNowOn = Replaced + ": the new file is written from now on";
const std::string NoStore = Replaced + " by a file that is no store (";
const std::string Kept = "): nothing is written to it, and the values of its 4 rows are kept until a store is back at <P>";

const LostRows LostRowsCases[] = {
    {"AnOlderCopyLackingRows",
     [](const std::string& path) {
         std::filesystem::copy_file(path + ".before", path + ".older");
         {
             StoreFile older(path + ".older", false);
             older.Exec("DELETE FROM sysvar WHERE id IN ('Config_B', 'Operation_D')");
         }
         ReplaceStore(path, [&](const std::string& to) { std::filesystem::rename(path + ".older", to); });
     },
     RenameBack,
     {Replaced + ": the new file has no row for Config_B, Operation_D; their values are kept until it has them",
      WrittenFromNowOn},
     {WrittenFromNowOn},
     {"Config_B", "Operation_D"}},
    {"ARowDeletedByAnotherConnection",
     [](const std::string& path) {
         StoreFile(path, false).Exec("DELETE FROM sysvar WHERE id = 'Config_B'");
     },
     [](const std::string& path) {
         StoreFile(path, false).Add("Config_B", "int32", "0", 0);
     },
     {"Writing Config_B failed; the value is kept and the row is tried again every second: <P> has no row Config_B"},
     {},
     {"Config_B"}},
    {"ATextFile",
     [](const std::string& path) {
         ReplaceStore(path, [](const std::string& to) { WriteFile(to, "not a store\n"); });
     },
     RenameBack,
     {NoStore + "Error while executing sqlite3_prepare_v2(): file is not a database" + Kept},
     {WrittenFromNowOn},
     {"Config_A", "Config_B", "Config_C", "Operation_D"}},
    {"ADatabaseWithoutSysvar",
     [](const std::string& path) {
         ReplaceStore(path, [](const std::string& to) { StoreFile(to, false).Exec("CREATE TABLE other (x)"); });
     },
     RenameBack,
     {NoStore + "it has no table sysvar" + Kept},
     {WrittenFromNowOn},
     {"Config_A", "Config_B", "Config_C", "Operation_D"}},
};

TEST_P(LostRowsTest, ValuesTheStoreCannotHoldAreKeptSaidWaitedForAndNamedAtTheEnd)
{
    const LostRows& c = GetParam();
    const std::string path = store.Path();
    store.Add("Config_A", "int32", "0", 0);
    store.Add("Config_B", "int32", "0", 0);
    store.Add("Config_C", "int32", "0", 0);
    store.Add("Operation_D", "int32", "0", 3600);
    std::filesystem::copy_file(path, path + ".before");
    factory->Declare<bool>("HoarvendShutdown", false);
    Start();
    Item<int>("Config_A")->Write(1);
    Item<int>("Config_B")->Write(2);
    Item<int>("Config_C")->Write(3);
    Item<int>("Operation_D")->Write(4);
    ASSERT_EQ(StoreFile(path, false).Value("Config_C"), "3");

    c.fault(path);
    Item<int>("Config_A")->Write(11);
    Item<int>("Config_B")->Write(12);
    Item<bool>("Shutdown3Active")->Write(true);
    clock.Advance(1000);
    // The errors, and what is said of the store's file.
    const auto said = [&] {
        std::vector<std::string> lines = log.Texts(LOG_ERR);
        for (const auto& line : log.Texts(LOG_NOTICE))
            if (line.find(" was replaced while it was served") != std::string::npos)
                lines.push_back(line);
        return lines;
    };
    const auto expanded = [&](const std::vector<std::string>& lines) {
        std::vector<std::string> texts;
        for (const auto& line : lines)
            texts.push_back(ExpandedPath(line, path));
        return texts;
    };
    EXPECT_EQ(said(), expanded(c.lines));
    EXPECT_TRUE(log.Contains("\"HoarvendShutdown\" waits until the store has taken every row; not written yet: " +
                             std::to_string(c.unwritten.size())));
    EXPECT_FALSE(Item<bool>("HoarvendShutdown")->Read());
    {
        StoreFile now(path, false);
        if (std::string(c.name) == "AnOlderCopyLackingRows") {
            // Its older values written again, no row made.
            EXPECT_EQ(now.Sysvar(), (std::vector<std::string>{"Config_A|11|int32|0|0", "Config_C|3|int32|0|0"}));
        }
        if (std::string(c.name) == "ARowDeletedByAnotherConnection") {
            EXPECT_EQ(now.Value("Config_B"), "<none>");
            EXPECT_EQ(now.Value("Config_A"), "11");
            EXPECT_EQ(now.Value("Operation_D"), "4");
        }
    }

    log.Clear();
    config->BeforeTheEnd();
    std::string names;
    for (const auto& id : c.unwritten)
        names += (names.empty() ? "" : ", ") + id;
    EXPECT_EQ(log.Texts(LOG_ERR),
              std::vector<std::string>{"hoarvend ends with " + std::to_string(c.unwritten.size()) +
                                       (c.unwritten.size() == 1 ? " row unwritten: " : " rows unwritten: ") + names +
                                       (c.unwritten.size() == 1 ? "; its value is lost" : "; their values are lost")});

    // Put back, the store takes every kept value at the next retry, and is safe.
    log.Clear();
    c.putBack(path);
    clock.Advance(1000);
    StoreFile back(path, false);
    EXPECT_EQ(back.Value("Config_A"), "11");
    EXPECT_EQ(back.Value("Config_B"), "12");
    EXPECT_EQ(back.Value("Config_C"), "3");
    EXPECT_EQ(back.Value("Operation_D"), "4");
    EXPECT_TRUE(Item<bool>("HoarvendShutdown")->Read());
    EXPECT_EQ(said(), expanded(c.linesPutBack));
    EXPECT_EQ(clock.EnabledTimers(), 0);
}

INSTANTIATE_TEST_SUITE_P(ConfigurationDatabaseTest, LostRowsTest, ::testing::ValuesIn(LostRowsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Rows whose stored text holds their values in another form than the daemon
// writes ("0.0" for 0, as the demo store has its liquids): the store holds their
// values. With every row refused by the store, a delayed row nobody writes, one
// whose value goes away and comes back within its delay, and an immediate one
// written with the value it holds are no loss: nothing is written, no line names
// them, and neither the end's line nor "HoarvendShutdown" waits for them. The row
// given another value is the one named, and waited for.
struct StoredForm {
    const char* name;
    const char* text;
    double value;
};

enum class Ending { BusLost, FinalPhase };

void PrintTo(const StoredForm& form, std::ostream* os)
{
    *os << form.text;
}

void PrintTo(Ending ending, std::ostream* os)
{
    *os << (ending == Ending::BusLost ? "the bus lost" : "the final phase");
}

class StoredFormTest : public ConfigurationDatabaseTest,
                       public ::testing::WithParamInterface<std::tuple<StoredForm, Ending>> {};

TEST_P(StoredFormTest, RowHoldingItsValueInAnotherFormIsNoLoss)
{
    const auto& [form, ending] = GetParam();
    const std::vector<std::string> holding = {"Untouched", "Returned", "Echoed"};
    store.Add("Untouched", "double", form.text, 5);
    store.Add("Returned", "double", form.text, 5);
    store.Add("Echoed", "double", form.text, 0);
    store.Add("Changed", "double", form.text, 5);
    factory->Declare<bool>("HoarvendShutdown", false);
    Start();
    for (const auto& id : holding)
        RefuseUpdatesOf(id);
    RefuseUpdatesOf("Changed");

    Item<double>("Returned")->Write(form.value + 1);
    Item<double>("Returned")->Write(form.value);
    Item<double>("Echoed")->Write(form.value);
    Item<double>("Changed")->Write(form.value + 1);
    clock.Advance(5000);
    Item<bool>("Shutdown0Active")->Write(true);
    const std::string failure = "Writing Changed failed; the value is kept and the row is tried again every second: "
                                "Running the statement failed: refused";
    EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{failure});

    if (ending == Ending::BusLost) {
        config->BeforeTheEnd();
        EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{
                                          failure, "hoarvend ends with 1 row unwritten: Changed; its value is lost"}));
    } else {
        Item<bool>("Shutdown3Active")->Write(true);
        EXPECT_TRUE(log.Contains("\"HoarvendShutdown\" waits until the store has taken every row; not written yet: 1"));
        EXPECT_FALSE(Item<bool>("HoarvendShutdown")->Read());
        // The changed row taken, the others still refused: the store is safe.
        store.Rows("DELETE FROM refused WHERE id = 'Changed'");
        clock.Advance(1000);
        EXPECT_EQ(store.Value("Changed"), ValueConverter<double>().ToText(form.value + 1));
        EXPECT_TRUE(Item<bool>("HoarvendShutdown")->Read());
        EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{failure});
    }
    for (const auto& id : holding) {
        EXPECT_EQ(store.Value(id), form.text) << id;
        EXPECT_TRUE(store.Updates(id).empty()) << id;
        EXPECT_FALSE(config->FindRecord(id)->IsUnwritten()) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ShutdownTest, StoredFormTest,
    ::testing::Combine(::testing::Values(StoredForm{"PointZero", "0.0", 0}, StoredForm{"TrailingZero", "1.50", 1.5},
                                         StoredForm{"Exponent", "1e3", 1000}),
                       ::testing::Values(Ending::BusLost, Ending::FinalPhase)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Ending::BusLost ? "BusLost" : "FinalPhase");
    });

// At the final phase the daemon asks whether every change of the data store up to
// it has come (the question of the gap watch). Until it knows, "HoarvendShutdown"
// waits, whatever the rows. A gap the answer shows is reported first: the values are
// read again, the delayed one the read brings is written, and only then is the
// store safe. A whole answer reports it safe at the next loop pass.
TEST_F(ShutdownTest, FinalPhaseWaitsUntilTheChangesUpToItAreKnownWhole)
{
    for (bool gap : {false, true}) {
        SCOPED_TRACE(gap ? "with a gap" : "whole");
        Start();
        distance = Item<double>("Operation_TotalDistance_km");
        Item<bool>("HoarvendShutdown")->Write(false);
        const std::size_t writesBefore = Writes("HoarvendShutdown");
        std::function<void()> done;
        int asked = 0;
        config->SetCheckWhole([&](std::function<void()> checked) {
            ++asked;
            done = std::move(checked);
        });
        int reads = 0;
        const double brought = gap ? 21 : 20;
        config->SetReadAgain([&] {
            ++reads;
            distance->Write(brought);
        });
        distance->Write(20);

        Item<bool>("Shutdown3Active")->Write(true);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "20");
        clock.Advance(5000);
        EXPECT_EQ(Writes("HoarvendShutdown"), writesBefore);

        if (gap)
            config->OnMissedChanges();
        ASSERT_TRUE(done);
        done();
        // Noted only: the dispatch that answered goes on first.
        EXPECT_EQ(Writes("HoarvendShutdown"), writesBefore);
        clock.Advance(0);
        EXPECT_EQ(reads, gap ? 1 : 0);
        EXPECT_EQ(store.Value("Operation_TotalDistance_km"), gap ? "21" : "20");
        EXPECT_TRUE(Item<bool>("HoarvendShutdown")->Read());
        EXPECT_EQ(Writes("HoarvendShutdown"), writesBefore + 1);
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(log.Contains("\"HoarvendShutdown\" waits"));
    }
}

// --- File commands ---------------------------------------------------------

struct TransferCase {
    int type;
    // The categories an import copies; empty for an export.
    std::vector<int> categories;
};

void PrintTo(const TransferCase& c, std::ostream* os)
{
    *os << "TransferType " << c.type;
}

class TransferTypeTest : public ConfigurationDatabaseTest, public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferTypeTest, SelectsTheDaemonsCategories)
{
    for (int category = 0; category <= 4; ++category)
        store.Add("Category" + std::to_string(category), "int32", "0", 0, category);
    // The file's own categories are all outside every list.
    StoreFile file(dir.File("file.db"));
    for (int category = 0; category <= 4; ++category)
        file.Add("Category" + std::to_string(category), "int32", "1", 0, 9);
    Start();

    Command(GetParam().type, file.Path());
    EXPECT_TRUE(Transferred());
    for (int category = 0; category <= 4; ++category) {
        std::string id = "Category" + std::to_string(category);
        bool listed = false;
        for (int c : GetParam().categories)
            listed = listed || c == category;
        EXPECT_EQ(store.Value(id), listed ? "1" : "0") << id;
        EXPECT_EQ(Item<int>(id)->Read(), listed ? 1 : 0) << id;
        // An export leaves the store alone and writes the store's value.
        if (GetParam().categories.empty()) {
            EXPECT_EQ(file.Value(id), "0") << id;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ConfigurationDatabase, TransferTypeTest,
                         ::testing::Values(TransferCase{1, {}}, TransferCase{2, {2, 1}}, TransferCase{3, {2, 1, 0, 3}},
                                           TransferCase{4, {2, 1, 0, 3}}, TransferCase{5, {}},
                                           TransferCase{6, {2, 1, 0, 3, 4}}, TransferCase{7, {}}),
                         [](const auto& info) { return "TransferType" + std::to_string(info.param.type); });

TEST_F(ConfigurationDatabaseTest, UnrecognizedTransferTypesOnlyLog)
{
    Start();
    Item<bool>("TransferSuccessful")->Write(true);
    for (int type : {0, 8, -1}) {
        log.Clear();
        Command(type, "f");
        EXPECT_EQ(log.Texts(LOG_ERR),
                  (std::vector<std::string>{"ProcessDatabaseFileCommand(): Unrecognized TransferType:" + std::to_string(type) +
                                            " Filename: f.\n"}));
        EXPECT_EQ(log.Lines().size(), 1u);
    }
    EXPECT_EQ(Writes("TransferSuccessful"), 1u);
    EXPECT_FALSE(FileExists("f"));
}

TEST_F(ConfigurationDatabaseTest, ExportMergesIntoAnExistingFileAndRepeatsTheSameResult)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    store.Add("Config_SpreadWidth_m", "double", "7.5", 0, 1);
    store.Exec("CREATE TABLE \"odd \"\"name\"\" table\" (k TEXT PRIMARY KEY, v TEXT);"
               "INSERT INTO \"odd \"\"name\"\" table\" VALUES ('a', 'b');");
    StoreFile target(dir.File("it's a file.db"));
    target.Add("Config_TruckName", "string", "Old truck", 0, 2);
    target.Add("Config_OnlyInTheFile", "int32", "5", 0, 0);
    target.Exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept');");
    Start();

    const std::vector<std::string> expected = {
        "Config_OnlyInTheFile|5|int32|0|0",
        "Config_SpreadWidth_m|7.5|double|0|1",
        "Config_TruckName|Truck 12|string|0|2",
    };
    for (int run = 0; run < 2; ++run) {
        config->ExportDatabase(target.Path());
        EXPECT_TRUE(Transferred());
        EXPECT_EQ(target.Sysvar(), expected) << "export " << run;
        EXPECT_EQ(target.Rows("SELECT text FROM notes"), (std::vector<std::string>{"kept"}));
        EXPECT_EQ(target.Rows("SELECT k || v FROM \"odd \"\"name\"\" table\""), (std::vector<std::string>{"ab"}));
    }
    EXPECT_TRUE(log.Contains("ConfigurationDatabase::ExportDatabase - " + target.Path()));
}

TEST_F(ConfigurationDatabaseTest, ImportOfAFileWithAQuoteInItsName)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    StoreFile file(dir.File("o'brien's.db"));
    file.Add("Config_TruckName", "string", "Truck 14", 0, 2);
    Start();
    Command(2, file.Path());
    EXPECT_TRUE(Transferred());
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(Item<std::string>("Config_TruckName")->Read(), "Truck 14");
}

TEST_F(ConfigurationDatabaseTest, ImportOfEqualValuesCopiesNothing)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    store.Add("Config_SpreadWidth_m", "double", "7.5", -1, 1);
    Start();
    config->ExportDatabase(dir.File("copy.db"));
    config->ImportDatabase(dir.File("copy.db"), {2, 1, 0, 3, 4});
    EXPECT_TRUE(Transferred());
    EXPECT_EQ(store.UpdateCount(), 0);
}

TEST_F(ConfigurationDatabaseTest, FailedImportLeavesTheNextCommandWorking)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    StoreFile good(dir.File("good.db"));
    good.Add("Config_TruckName", "string", "Truck 14", 0, 2);
    WriteFile(dir.File("text.db"), "not a database, just some text that is long enough to fill a header......");
    Start();

    // The command's handler has logged the failure and reported it; the daemon
    // serves on.
    for (const std::string& bad : {dir.File("missing.db"), dir.File("text.db"), dir.Path()}) {
        Item<bool>("TransferSuccessful")->Write(true);
        EXPECT_NO_THROW(Command(6, bad)) << bad;
        EXPECT_TRUE(log.Contains("ConfigurationDatabase::ImportDatabase - " + bad + " failed: ")) << bad;
        EXPECT_FALSE(Transferred()) << bad;
        EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
    }
    // Attaching a missing file creates it empty.
    EXPECT_TRUE(FileExists(dir.File("missing.db")));

    Command(6, good.Path());
    EXPECT_TRUE(Transferred());
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    Command(1, dir.File("export.db"));
    EXPECT_TRUE(Transferred());
}

// A command that fails while another connection holds the store (an export cannot
// read it, an import cannot write it) leaves its file detached all the same, so the
// next command runs once the store is free.
TEST_F(ConfigurationDatabaseTest, ACommandThatMetAHeldStoreLeavesTheNextOneWorking)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    StoreFile good(dir.File("good.db"));
    good.Add("Config_TruckName", "string", "Truck 14", 0, 2);
    Start();
    for (int type : {1, 6}) {
        SCOPED_TRACE(type);
        const std::string file = type == 1 ? dir.File("export.db") : good.Path();
        store.Exec("BEGIN EXCLUSIVE");
        Item<bool>("TransferSuccessful")->Write(true);
        Command(type, file);
        EXPECT_FALSE(Transferred());
        store.Exec("COMMIT");
        Command(type, file);
        EXPECT_TRUE(Transferred());
    }
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
}

TEST_F(ConfigurationDatabaseTest, ValueTheRowCannotReadEndsTheImportAndIsNotStored)
{
    store.Add("Config_SpinnerAlarmLevel", "int32", "2", 0, 2);
    store.Add("Config_DemoMode", "bool", "0", -1, 2);
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    Start();
    const struct {
        const char* id;
        const char* type;
        const char* text;
    } unreadable[] = {
        {"Config_SpinnerAlarmLevel", "int32", "two"},
        {"Config_SpinnerAlarmLevel", "string", "2.5"},
        {"Config_DemoMode", "bool", "yes"},
    };
    for (const auto& c : unreadable) {
        TempDir other;
        StoreFile file(other.File("file.db"));
        file.Add(c.id, c.type, c.text, 0, 2);
        Item<bool>("TransferSuccessful")->Write(true);
        EXPECT_ANY_THROW(config->ImportDatabase(file.Path(), {2})) << c.text;
        EXPECT_FALSE(Transferred());
    }
    EXPECT_EQ(store.UpdateCount(), 0);
    // Every stored text still reads at the next start.
    Start();
    EXPECT_EQ(Item<int>("Config_SpinnerAlarmLevel")->Read(), 2);
}

// An import that fails after it has set rows: every row, record and item is
// as it was before, nothing is left to write, and the same file imports once
// it is sound. The failure comes from a conversion, which runs after the
// copied rows: a value its row cannot read or a row the store refuses, before
// the rows are committed, so that no row is written; or a value the data store
// refuses (here a handler of the item that throws), which comes to light only
// once the rows are committed and the earlier items have their values: the
// rows are written back, and no note of the import is left.
TEST_F(ConfigurationDatabaseTest, FailedImportPutsBackEveryRowItSet)
{
    const struct {
        const char* name;
        const char* loggingMode; // the file's old event logging mode
        bool refuseRow;          // the store refuses the converted row
        bool refuseItem;         // the data store refuses the converted value
    } cases[] = {{"unreadable", "two", false, false}, {"refused row", "2", true, false}, {"refused value", "2", false, true}};
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600, 2);
    store.Add("Config_WiredEventLoggingMode", "int32", "1", 0, 2);
    StoreFile file(dir.File("file.db"));
    file.Add("Config_TruckName", "string", "Truck 14", 0, 2);
    file.Add("Operation_TotalDistance_km", "double", "11", 3600, 2);
    file.Add("Config_EventLoggingMode", "int32", "", 0, 2);
    factory->Declare<bool>("HoarvendShutdown", false);
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        file.Rows("UPDATE sysvar SET value = ? WHERE id = 'Config_EventLoggingMode'", {c.loggingMode});
        if (c.refuseRow)
            RefuseUpdatesOf("Config_WiredEventLoggingMode");
        auto refusing = Item<int>("Config_WiredEventLoggingMode");
        if (c.refuseItem)
            refusing->changed = [](Datum<int>&, const int& mode) {
                if (mode == 2)
                    throw std::runtime_error("refused");
            };
        Item<bool>("TransferSuccessful")->Write(true);
        const int updates = store.UpdateCount();
        EXPECT_ANY_THROW(config->ImportDatabase(file.Path(), {2, 1}));
        EXPECT_FALSE(Transferred());
        EXPECT_TRUE(log.Contains("ConfigurationDatabase::ImportDatabase - " + file.Path() +
                                 " failed at row Config_WiredEventLoggingMode: "));
        EXPECT_EQ(Item<std::string>("Config_TruckName")->Read(), "Truck 12");
        EXPECT_EQ(Item<double>("Operation_TotalDistance_km")->Read(), 10);
        EXPECT_EQ(Item<int>("Config_WiredEventLoggingMode")->Read(), 1);
        if (c.refuseRow)
            AcceptUpdates();
        // No retry, no delayed write and no shutdown flush brings a value of the import.
        clock.Advance(3600 * 1000);
        Item<bool>("Shutdown0Active")->Write(true);
        EXPECT_EQ(store.Value("Config_TruckName"), "Truck 12");
        EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "10");
        EXPECT_EQ(store.Value("Config_WiredEventLoggingMode"), "1");
        EXPECT_EQ(store.UpdateCount() - updates, c.refuseItem ? 6 : 0);
        EXPECT_TRUE(store.PendingImport().empty());
    }

    file.Exec("UPDATE sysvar SET value = '2' WHERE id = 'Config_EventLoggingMode'");
    const int updates = store.UpdateCount();
    Command(2, file.Path());
    EXPECT_TRUE(Transferred());
    EXPECT_EQ(store.Value("Config_TruckName"), "Truck 14");
    EXPECT_EQ(store.Value("Operation_TotalDistance_km"), "11");
    EXPECT_EQ(store.Value("Config_WiredEventLoggingMode"), "2");
    EXPECT_EQ(store.UpdateCount() - updates, 3);
}

// An import whose item the data store refuses after the rows were committed,
// in a store that then refuses to have them back: the import stands as the
// rows hold it, the items get its values as far as they can, and the note tells
// the next start, which finds nothing left to hand on and forgets it.
TEST_F(ConfigurationDatabaseTest, ImportThatCannotBePutBackStandsWholeUntilTheNextStart)
{
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    store.Add("Config_WiredEventLoggingMode", "int32", "1", 0, 2);
    store.Add("Operation_TotalDistance_km", "double", "10", 3600, 2);
    StoreFile file(dir.File("file.db"));
    file.Add("Config_TruckName", "string", "Truck 14", 0, 2);
    file.Add("Config_EventLoggingMode", "int32", "2", 0, 2);
    file.Add("Operation_TotalDistance_km", "double", "11", 3600, 2);
    Start();
    // The copied rows come before the converted one.
    auto refusing = Item<std::string>("Config_TruckName");
    refusing->changed = [this](Datum<std::string>&, const std::string& name) {
        if (name != "Truck 14")
            return;
        RefuseUpdatesOf("Config_TruckName");
        throw std::runtime_error("refused");
    };
    EXPECT_ANY_THROW(config->ImportDatabase(file.Path(), {2}));
    EXPECT_FALSE(Transferred());
    EXPECT_TRUE(log.Contains("failed at row Config_TruckName: refused; the rows could not be put back and keep the "
                             "import, which the next start hands to the data store"));
    const std::map<std::string, std::string> imported = {
        {"Config_TruckName", "Truck 14"}, {"Config_WiredEventLoggingMode", "2"}, {"Operation_TotalDistance_km", "11"}};
    for (const auto& [id, text] : imported) {
        EXPECT_EQ(store.Value(id), text) << id;
        EXPECT_EQ(config->FindRecord(id)->GetValueText(), text) << id;
    }
    EXPECT_EQ(Item<int>("Config_WiredEventLoggingMode")->Read(), 2);
    EXPECT_EQ(Item<double>("Operation_TotalDistance_km")->Read(), 11);
    EXPECT_EQ(store.PendingImport().size(), 3u);

    refusing.reset();
    AcceptUpdates();
    Start();
    EXPECT_TRUE(store.PendingImport().empty());
    EXPECT_EQ(Item<std::string>("Config_TruckName")->Read(), "Truck 14");
    for (const auto& [id, text] : imported)
        EXPECT_EQ(store.Value(id), text) << id;
}

// The conversions of older stores, over a daemon whose rows are all in a
// category that the import does not copy.
struct LegacyCase {
    const char* name;
    std::vector<std::vector<std::string>> fileRows; // id, type, value
    std::map<std::string, std::string> stored;      // the daemon's rows afterwards
    std::vector<std::string> notices;
    const char* failure; // the error's text, or null
};

void PrintTo(const LegacyCase& c, std::ostream* os)
{
    *os << c.name;
}

class LegacyConversionTest : public ConfigurationDatabaseTest, public ::testing::WithParamInterface<LegacyCase> {
protected:
    static std::map<std::string, std::string> Base()
    {
        return {
            {"Config_WiredEventLoggingMode", "9"},
            {"Config_WirelessEventLoggingMode", "9"},
            {"Config_DriverIDMode", "9"},
            {"Config_LinearAnalogSensors_V", SensorsText("Stored")},
            {"Config_SpinnerAlarmLevel", "2"},
            {"Config_ConveyorAlarmLevel", "2"},
            {"XMLWarningAlarmLevels", MapText({{"SpinnerJam", 1}})},
        };
    }
    static std::string TypeOf(const std::string& id)
    {
        if (id == "Config_LinearAnalogSensors_V")
            return "linear_analog_sensors";
        if (id == "XMLWarningAlarmLevels")
            return "string_int_map";
        return "int32";
    }
};

TEST_P(LegacyConversionTest, RewritesTheDaemonsRows)
{
    const LegacyCase& c = GetParam();
    for (const auto& row : Base())
        store.Add(row.first, TypeOf(row.first), row.second, 0, row.first == "Config_SpinnerAlarmLevel" ? 2 : 4);
    StoreFile file(dir.File("old.db"));
    for (const auto& row : c.fileRows)
        file.Add(row[0], row[1], row[2], 0, 2);
    Start();

    if (c.failure) {
        try {
            config->ImportDatabase(file.Path(), {2, 1});
            ADD_FAILURE() << "the import succeeded";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), c.failure);
        }
        EXPECT_FALSE(Transferred());
    } else {
        Command(2, file.Path());
        EXPECT_TRUE(Transferred());
    }

    auto expected = Base();
    for (const auto& row : c.stored)
        expected[row.first] = row.second;
    for (const auto& row : expected) {
        EXPECT_EQ(store.Value(row.first), row.second) << row.first;
        EXPECT_EQ(config->FindRecord(row.first)->GetValueText(), row.second) << row.first;
    }
    // The items follow the rows.
    EXPECT_EQ(Item<int>("Config_WiredEventLoggingMode")->Read(), std::stoi(expected["Config_WiredEventLoggingMode"]));
    EXPECT_EQ(Item<int>("Config_SpinnerAlarmLevel")->Read(), std::stoi(expected["Config_SpinnerAlarmLevel"]));
    EXPECT_EQ(MapText(Item<StringIntMap>("XMLWarningAlarmLevels")->Read()), expected["XMLWarningAlarmLevels"]);
    EXPECT_EQ(log.Texts(LOG_NOTICE), c.notices);
    // Rows that end with their old text were not written at all.
    for (const auto& row : Base()) {
        if (expected[row.first] == row.second) {
            EXPECT_TRUE(store.Updates(row.first).empty()) << row.first;
        }
    }
}

const char* const EventLoggingNotice = "Manually updating the event logging settings...";

INSTANTIATE_TEST_SUITE_P(
    ConfigurationDatabase, LegacyConversionTest,
    ::testing::Values(
        LegacyCase{"EventLoggingMode3", {{"Config_EventLoggingMode", "int32", "3"}},
                   {{"Config_WiredEventLoggingMode", "0"}, {"Config_WirelessEventLoggingMode", "1"}},
                   {EventLoggingNotice}, nullptr},
        LegacyCase{"EventLoggingMode2", {{"Config_EventLoggingMode", "int32", "2"}},
                   {{"Config_WiredEventLoggingMode", "2"}, {"Config_WirelessEventLoggingMode", "0"}},
                   {EventLoggingNotice}, nullptr},
        LegacyCase{"EventLoggingModeOfAnotherType", {{"Config_EventLoggingMode", "string", "3"}}, {}, {}, nullptr},
        LegacyCase{"DriverId", {{"Config_DriverIDEnabled", "bool", "1"}}, {{"Config_DriverIDMode", "1"}},
                   {"Manually updating the driver id setting..."}, nullptr},
        LegacyCase{"LinearAnalogSensors",
                   {{"Config_LinearAnalogSensors", "linear_analog_sensors", SensorsText("Old")}},
                   {{"Config_LinearAnalogSensors_V", SensorsText("Old")}},
                   {"Manually transferring the linear analog sensor settings..."}, nullptr},
        // Copied by the import first, then clamped.
        LegacyCase{"AlarmLevel7", {{"Config_SpinnerAlarmLevel", "int32", "7"}}, {{"Config_SpinnerAlarmLevel", "3"}}, {},
                   nullptr},
        LegacyCase{"AlarmLevelOfARowNotCopied", {{"Config_ConveyorAlarmLevel", "int32", "12 levels"}},
                   {{"Config_ConveyorAlarmLevel", "3"}}, {}, nullptr},
        LegacyCase{"AlarmLevelMinus5", {{"Config_ConveyorAlarmLevel", "int32", "-5"}}, {}, {}, nullptr},
        LegacyCase{"AlarmLevel3", {{"Config_ConveyorAlarmLevel", "int32", "3"}}, {}, {}, nullptr},
        LegacyCase{"AlarmLevelWithoutDigits", {{"Config_ConveyorAlarmLevel", "int32", "abc"}}, {}, {}, "stoi"},
        LegacyCase{"AlarmLevelOutOfRange", {{"Config_ConveyorAlarmLevel", "int32", "99999999999"}}, {}, {}, "stoi"},
        LegacyCase{"WarningAlarmLevelsClamped",
                   {{"XMLWarningAlarmLevels", "string_int_map", MapText({{"LowMaterial", 2}, {"SpinnerJam", 5}})}},
                   {{"XMLWarningAlarmLevels", MapText({{"LowMaterial", 2}, {"SpinnerJam", 3}})}}, {}, nullptr},
        LegacyCase{"WarningAlarmLevelsWithinRange",
                   {{"XMLWarningAlarmLevels", "string_int_map", MapText({{"LowMaterial", 3}, {"SpinnerJam", 0}})}}, {},
                   {}, nullptr}),
    [](const ::testing::TestParamInfo<LegacyCase>& info) { return std::string(info.param.name); });

TEST_F(ConfigurationDatabaseTest, ConversionWithoutItsRowIsSkippedWithANotice)
{
    store.Add("Config_WiredEventLoggingMode", "int32", "9", 0, 4);
    StoreFile file(dir.File("old.db"));
    file.Add("Config_EventLoggingMode", "int32", "3", 0, 2);
    file.Add("Config_HopperAlarmLevel", "int32", "7", 0, 2);
    Start();
    Command(2, file.Path());
    EXPECT_TRUE(Transferred());
    EXPECT_EQ(store.Value("Config_WiredEventLoggingMode"), "0");
    EXPECT_TRUE(log.Contains("no record for Config_WirelessEventLoggingMode"));
    EXPECT_TRUE(log.Contains("no record for Config_HopperAlarmLevel"));
}

// --- Upgrade file ----------------------------------------------------------

TEST_F(ConfigurationDatabaseTest, UpgradeFileIsImportedWithEveryCategoryAndDeleted)
{
    const std::string upgrade = dir.File("8350/etc/upgrade.config");
    {
        StoreFile file(upgrade);
        for (int category = 0; category <= 4; ++category) {
            store.Add("Category" + std::to_string(category), "int32", "0", 0, category);
            file.Add("Category" + std::to_string(category), "int32", "1", 0, category);
        }
    }
    Start();
    for (int category = 0; category <= 4; ++category)
        EXPECT_EQ(store.Value("Category" + std::to_string(category)), "1");
    EXPECT_TRUE(Transferred());
    EXPECT_FALSE(FileExists(upgrade));
    // Nothing pending: the next start imports nothing.
    Start();
    EXPECT_EQ(store.UpdateCount(), 5);
}

// The start stops, the rows are as they were, and the file stays for the next start.
TEST_F(ConfigurationDatabaseTest, UpgradeFileThatIsNoDatabaseStopsTheStartAndStays)
{
    const std::string upgrade = dir.File("8350/etc/upgrade.config");
    WriteFile(upgrade, "this is not a database file, whatever its name says; it is plain text.");
    store.Add("Config_TruckName", "string", "Truck 12", 0, 2);
    EXPECT_ANY_THROW(Start());
    EXPECT_TRUE(FileExists(upgrade));
    EXPECT_FALSE(Item<bool>("TransferSuccessful")->Read());
    EXPECT_EQ(Writes("TransferSuccessful"), 1u);
    EXPECT_TRUE(log.Contains("ConfigurationDatabase::ImportDatabase - " + upgrade + " failed: "));
    EXPECT_EQ(store.UpdateCount(), 0);
}

} // namespace
