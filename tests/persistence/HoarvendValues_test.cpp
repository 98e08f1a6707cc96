// What the persistence daemon is sent, by peers over the data store and by
// files, with the built daemon, the real data-store server on a bus of its own
// and a real store file: no value gives its row a text that the next start
// could not read, a file command that fails leaves every row as it was, and a
// start that the store stops says which row of which file.

#include "DataStoreItems.h"
#include "StoreFile.h"
#include "support/DBusDaemon.h"
#include "support/HoarvendProcess.h"
#include "support/Kelvquin.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/TempDir.h"

#include "persistence/ValueConverter.h"

#include "CoreData/ByteBlock.h"

#include <dbus/dbus.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <syslog.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace coredata::test;
using CoreData::LinearAnalogSensorInfo;
using CoreData::LinearAnalogSensorInfoList;
using CoreData::MaterialMap;
using CoreData::Persistence::ValueConverter;
using W = WireArg;

const double NaN = std::numeric_limits<double>::quiet_NaN();
// How long the daemon may take over values of some MiB on a loaded machine: it reads
// and checks each text, writes its row and makes the data store's calls for it, each
// of which the system's clients await for 25 s.
const std::chrono::seconds LargeValueLimit(120);
const double Inf = std::numeric_limits<double>::infinity();

std::string MaterialsText(const MaterialMap& materials)
{
    return ValueConverter<MaterialMap>().ToText(materials);
}

W MaterialsWire(const MaterialMap& materials)
{
    std::vector<W> entries;
    for (const auto& entry : materials)
        entries.push_back(W::Struct({W::String(entry.first), W::Double(entry.second)}));
    return W::Array("(sd)", entries);
}

LinearAnalogSensorInfo Sensor(double inputMin)
{
    LinearAnalogSensorInfo sensor;
    sensor.Name = "Boom pressure";
    sensor.Units = "psi";
    sensor.InputMin = inputMin;
    sensor.InputMax = 5;
    sensor.OutputMax = 3000;
    sensor.Parameter = 1;
    return sensor;
}

std::string SensorsText(double inputMin)
{
    return ValueConverter<LinearAnalogSensorInfoList>().ToText(LinearAnalogSensorInfoList{Sensor(inputMin)});
}

W SensorsWire(double inputMin)
{
    const LinearAnalogSensorInfo sensor = Sensor(inputMin);
    return W::Array("(ssddddi)", {W::Struct({W::String(sensor.Name), W::String(sensor.Units), W::Double(sensor.InputMin),
                                             W::Double(sensor.InputMax), W::Double(sensor.OutputMin),
                                             W::Double(sensor.OutputMax), W::Int32(sensor.Parameter)})});
}

// Whether the row holds the text; a long text that differs is told by its length.
::testing::AssertionResult Holds(StoreFile& store, const std::string& id, const std::string& text)
{
    const std::string value = store.Value(id);
    if (value == text)
        return ::testing::AssertionSuccess();
    auto shown = [](const std::string& t) {
        return t.size() <= 80 ? "\"" + t + "\"" : std::to_string(t.size()) + " characters";
    };
    return ::testing::AssertionFailure() << id << " holds " << shown(value) << ", not " << shown(text);
}

std::size_t Containing(const std::vector<std::string>& lines, const std::string& text)
{
    std::size_t count = 0;
    for (const auto& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

// The root, once its store's folder is there.
std::string StoreFolderUnder(const std::string& root)
{
    std::filesystem::create_directories(root + "/8350/etc");
    return root;
}

// A store under a root whose fatal-error client only records its calls, the
// data store on a bus of its own, and the daemon over them, restartable.
class HoarvendValuesTest : public ::testing::Test {
protected:
    HoarvendValuesTest() { store.Add("Sync", "int32", "0", 0); }

    Environment Settings() const { return {{"COREDATA_BUS_ADDRESS", bus.Address()}, {"COREDATA_ROOT", root}}; }

    // Starts the daemon, after ending the one that runs; returns once every
    // row is declared.
    void StartDaemon()
    {
        hoarvend.reset();
        hoarvend = std::make_unique<HoarvendProcess>(root, Settings());
    }
    // A start that is expected to fail.
    ProcessResult RunDaemon() { return RunProcess({HoarvendProcess::Program(), "--no-daemon"}, Settings()); }
    // A data store that knows no item, and the daemon over it.
    void PowerCycle()
    {
        hoarvend.reset();
        server = std::make_unique<QuindeladProcess>(bus.Address());
        StartDaemon();
    }

    // Once the daemon has written this write of the sync row, it has handled
    // every notification that came before it.
    void Settle()
    {
        items.Write("Int32", "Sync", W::Int32(++syncs));
        ASSERT_TRUE(WaitUntil([&] { return store.Value("Sync") == std::to_string(syncs); }, LargeValueLimit))
            << "hoarvend is stuck";
    }

    std::vector<std::string> Errors() { return LinesAt(hoarvend->Logs(), LOG_ERR); }

    KelvquinRecorder recorder;
    std::string root = StoreFolderUnder(recorder.Root());
    std::string storePath = root + "/8350/etc/config.db";
    TempDir files;
    StoreFile store{storePath};
    DBusDaemon bus;
    std::unique_ptr<QuindeladProcess> server = std::make_unique<QuindeladProcess>(bus.Address());
    Items items{bus.Address()};
    std::unique_ptr<HoarvendProcess> hoarvend;
    int syncs = 0;
};

// --- Values whose text would not read back -----------------------------------

struct UnreadableValue {
    const char* name;
    const char* id;
    const char* type;
    const char* word;
    std::string stored; // the row's text before
    W storedWire;       // the same value as the data store gives it
    W sent;             // what a peer writes
};

const UnreadableValue UnreadableValues[] = {
    {"MaterialMapNaN", "Config_MaterialDensities_kg_l", "material_map", "MaterialMap",
     MaterialsText({{"Salt", 1.2}, {"Sand", 1.6}}), MaterialsWire({{"Salt", 1.2}, {"Sand", 1.6}}),
     MaterialsWire({{"Salt", NaN}, {"Sand", 1.6}})},
    {"MaterialMapInfinity", "Config_MaterialDensities_kg_l", "material_map", "MaterialMap",
     MaterialsText({{"Salt", 1.2}, {"Sand", 1.6}}), MaterialsWire({{"Salt", 1.2}, {"Sand", 1.6}}),
     MaterialsWire({{"Salt", 1.2}, {"Sand", Inf}})},
    {"SensorListMinusInfinity", "Config_LinearAnalogSensors_V", "linear_analog_sensors", "LinearAnalogSensorInfoList",
     SensorsText(0.5), SensorsWire(0.5), SensorsWire(-Inf)},
};

class UnreadableValueTest : public HoarvendValuesTest,
                            public ::testing::WithParamInterface<std::tuple<UnreadableValue, int>> {};

// Any client may write such a value. Its row keeps the last text that reads,
// the refusal is logged once, and the daemon starts again over the store,
// with the data store still holding the value and after a power cycle.
TEST_P(UnreadableValueTest, IsRefusedAndTheStoreStillStarts)
{
    const UnreadableValue& c = std::get<0>(GetParam());
    const int delay = std::get<1>(GetParam());
    store.Add(c.id, c.type, c.stored, delay);
    store.Add("Config_Later", "int32", "5", 0);
    StartDaemon();

    items.Write(c.word, c.id, c.sent);
    // The refusal comes when the policy commits: at once, or after the delay.
    const std::string refusal = std::string("Not storing the new value of ") + c.id + ": its text would not read back";
    EXPECT_TRUE(hoarvend->Logs().WaitFor(refusal));
    // The same value again, and the shutdown flush of the delayed row, are
    // refused without another line; the data store keeps serving.
    items.Write(c.word, c.id, c.sent);
    items.Write("Bool", "Shutdown0Active", W::Bool(true));
    Settle();
    EXPECT_EQ(Containing(Errors(), refusal), 1u);
    EXPECT_EQ(store.Value(c.id), c.stored);
    EXPECT_TRUE(store.Updates(c.id).empty());
    EXPECT_EQ(items.Read(c.word, c.id), c.sent.Text());

    // The daemon starts again while the data store holds the value.
    StartDaemon();
    EXPECT_EQ(items.Read("Int32", "Config_Later"), "5");
    EXPECT_EQ(store.Value(c.id), c.stored);

    PowerCycle();
    EXPECT_EQ(items.Read(c.word, c.id), c.storedWire.Text());
    EXPECT_EQ(items.Read("Int32", "Config_Later"), "5");
    EXPECT_TRUE(store.Updates(c.id).empty());
}

INSTANTIATE_TEST_SUITE_P(HoarvendValues, UnreadableValueTest,
                         ::testing::Combine(::testing::ValuesIn(UnreadableValues), ::testing::Values(0, 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Delay" +
                                    std::to_string(std::get<1>(info.param));
                         });

// --- Imports the data store refuses ------------------------------------------

struct RefusedImport {
    const char* name;
    const char* id;
    const char* type;
    int delay;
    std::string stored;
    std::string (*imported)();
};

// The bus of the tests takes messages up to 4 MiB (scripts/bus-limits.conf): a
// text that long would end the daemon's connection as it reached the data store.
std::string BeyondTheBussMessageSize()
{
    return std::string(static_cast<std::size_t>(DBusDaemon::Limit("max_message_size")), 'x');
}

const RefusedImport RefusedImports[] = {
    {"StringNotUtf8", "Config_TruckName", "string", 0, "Ok", [] { return std::string("Ok\xff"); }},
    {"StringNotUtf8NeverCommitted", "Config_TruckName", "string", -1, "Ok", [] { return std::string("Ok\xff"); }},
    {"MapKeyNotUtf8", "Config_MaterialDensities_kg_l", "material_map", 0, MaterialsText({{"Salt", 1.2}}),
     [] { return MaterialsText({{"\xff", 1.2}}); }},
    {"StringBeyondTheBussMessageSize", "Config_TruckName", "string", 0, "Ok", BeyondTheBussMessageSize},
    {"StringBeyondTheBussMessageSizeNeverCommitted", "Config_TruckName", "string", -1, "Ok", BeyondTheBussMessageSize},
};

void PrintTo(const RefusedImport& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedImportTest : public HoarvendValuesTest, public ::testing::WithParamInterface<RefusedImport> {};

// The import fails after a good row, which is as it was too, its item never
// changed, and the failure reaches "TransferSuccessful". The daemon serves on:
// a delayed value written before the import reaches its row after its delay,
// and the store starts again. The failure is logged at error, nothing critical,
// and "FatalSystemError" is left alone.
TEST_P(RefusedImportTest, LeavesEveryRowAsItWas)
{
    const RefusedImport& c = GetParam();
    StoreFile file(files.File("import.db"));
    store.Add("Config_Earlier", "int32", "1", 0, 2);
    file.Add("Config_Earlier", "int32", "2", 0, 2);
    store.Add(c.id, c.type, c.stored, c.delay, 2);
    file.Add(c.id, c.type, c.imported(), c.delay, 2);
    store.Add("Operation_TotalDistance_km", "double", "10", 1);
    StartDaemon();
    items.Write("Bool", "TransferSuccessful", W::Bool(true));
    items.Write("Double", "Operation_TotalDistance_km", W::Double(11));

    items.Command(2, file.Path());
    EXPECT_TRUE(hoarvend->Logs().WaitFor("ConfigurationDatabase::ImportDatabase - " + file.Path() + " failed at row " +
                                         c.id + ": "));
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "false"; }));
    Settle();
    EXPECT_TRUE(store.Updates("Config_Earlier").empty());
    EXPECT_EQ(items.Read("Int32", "Config_Earlier"), "1");
    EXPECT_TRUE(Holds(store, c.id, c.stored));
    EXPECT_TRUE(WaitUntil([&] { return store.Value("Operation_TotalDistance_km") == "11"; }));
    EXPECT_TRUE(hoarvend->Process().Running());
    EXPECT_TRUE(LinesAt(hoarvend->Logs(), LOG_CRIT).empty());
    EXPECT_TRUE(recorder.Calls().empty()) << "FatalSystemError set";

    StartDaemon();
    EXPECT_TRUE(Holds(store, c.id, c.stored));
    EXPECT_EQ(store.Value("Config_Earlier"), "1");
}

INSTANTIATE_TEST_SUITE_P(HoarvendValues, RefusedImportTest, ::testing::ValuesIn(RefusedImports),
                         [](const auto& info) { return std::string(info.param.name); });

// The same import as the upgrade file: the start stops with every row as it
// was and the file kept for the next start; once the file is gone the store
// starts as it was before the file came.
TEST_F(HoarvendValuesTest, UpgradeFileTheDataStoreRefusesChangesNoRow)
{
    store.Add("Config_Earlier", "int32", "1", 0, 2);
    store.Add("Config_TruckName", "string", "Ok", 0, 2);
    const std::string upgrade = root + "/8350/etc/upgrade.config";
    {
        StoreFile file(upgrade);
        file.Add("Config_Earlier", "int32", "2", 0, 2);
        file.Add("Config_TruckName", "string", "Ok\xff", 0, 2);
    }
    const ProcessResult failed = RunDaemon();
    EXPECT_NE(failed.exitStatus, 0);
    EXPECT_NE(failed.err.find("The upgrade file " + upgrade + " failed at row Config_TruckName: "), std::string::npos)
        << failed.err;
    EXPECT_EQ(items.Read("Bool", "TransferSuccessful"), "false");
    EXPECT_TRUE(std::filesystem::exists(upgrade));
    EXPECT_TRUE(store.Updates("Config_Earlier").empty());
    EXPECT_EQ(store.Value("Config_Earlier"), "1");
    EXPECT_EQ(store.Value("Config_TruckName"), "Ok");

    std::filesystem::remove(upgrade);
    PowerCycle();
    EXPECT_EQ(items.Read("Int32", "Config_Earlier"), "1");
    EXPECT_EQ(items.Read("String", "Config_TruckName"), "\"Ok\"");
}

// --- The largest values the bus takes -----------------------------------------

// A text or a byte block of an item as it travels, for sizes where a text form of
// every byte would be too slow.
struct Large {
    bool bytes;
    std::size_t size;
    char fill;

    std::string Text() const { return std::string(size, fill); }
    CoreData::ByteBlock Bytes() const { return CoreData::ByteBlock(size, static_cast<unsigned char>(fill)); }
    // The row's text of the value.
    std::string RowText() const { return bytes ? ValueConverter<CoreData::ByteBlock>().ToText(Bytes()) : Text(); }
    const char* Type() const { return bytes ? "byte_block" : "string"; }
    const char* Word() const { return bytes ? "ByteBlock" : "String"; }
    std::string Interface() const { return std::string("com.quillanverto.CoreData.") + Word() + "Datum"; }
    void AppendTo(DBusMessageIter* iter) const
    {
        if (bytes) {
            const CoreData::ByteBlock block = Bytes();
            const unsigned char* data = block.data();
            DBusMessageIter array;
            dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "y", &array);
            dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(block.size()));
            dbus_message_iter_close_container(iter, &array);
        } else {
            const std::string text = Text();
            const char* chars = text.c_str();
            dbus_message_iter_append_basic(iter, DBUS_TYPE_STRING, &chars);
        }
    }
};

// A client of the data store for such values, on the plain C library. It awaits
// each answer as long as the system's own clients do (the library's default).
class LargeClient {
public:
    explicit LargeClient(const std::string& address) : client(address) {}

    static DBusMessage* NewWrite(const std::string& name, const Large& value)
    {
        DBusMessage* call = dbus_message_new_method_call("com.quillanverto.CoreData",
                                                         ("/com/quillanverto/CoreData/Datum/" + name).c_str(),
                                                         value.Interface().c_str(), "Write");
        DBusMessageIter iter;
        dbus_message_iter_init_append(call, &iter);
        value.AppendTo(&iter);
        return call;
    }
    // The bytes of the "Write" as the bus receives it.
    static std::size_t WriteSize(const std::string& name, const Large& value)
    {
        DBusMessage* call = NewWrite(name, value);
        char* data = nullptr;
        int length = 0;
        dbus_message_marshal(call, &data, &length);
        dbus_free(data);
        dbus_message_unref(call);
        return static_cast<std::size_t>(length);
    }
    // False when the write failed; the connection may have gone with it.
    bool Write(const std::string& name, const Large& value)
    {
        DBusMessage* call = NewWrite(name, value);
        DBusError error;
        dbus_error_init(&error);
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(client.Connection(), call, DBUS_TIMEOUT_USE_DEFAULT, &error);
        dbus_message_unref(call);
        dbus_error_free(&error);
        if (reply)
            dbus_message_unref(reply);
        return reply != nullptr;
    }
    bool Connected() { return dbus_connection_get_is_connected(client.Connection()); }
    // Whether the item holds the value; the "Read" is compared whole.
    bool Holds(const std::string& name, const Large& value)
    {
        DBusMessage* call = dbus_message_new_method_call("com.quillanverto.CoreData",
                                                         ("/com/quillanverto/CoreData/Datum/" + name).c_str(),
                                                         value.Interface().c_str(), "Read");
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(client.Connection(), call, DBUS_TIMEOUT_USE_DEFAULT, nullptr);
        dbus_message_unref(call);
        if (!reply)
            return false;
        DBusMessageIter iter;
        bool holds = false;
        if (dbus_message_iter_init(reply, &iter) && value.bytes && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
            DBusMessageIter array;
            dbus_message_iter_recurse(&iter, &array);
            const unsigned char* data = nullptr;
            int count = 0;
            dbus_message_iter_get_fixed_array(&array, &data, &count);
            holds = CoreData::ByteBlock(data, data + count) == value.Bytes();
        } else if (!value.bytes && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_STRING) {
            const char* text = nullptr;
            dbus_message_iter_get_basic(&iter, &text);
            holds = value.Text() == text;
        }
        dbus_message_unref(reply);
        return holds;
    }

private:
    RawBusClient client;
};

struct LargeCase {
    const char* name;
    bool bytes;
    // Bytes less than the largest value the bus takes in a client's write.
    std::size_t less;
    bool byImport;
    // Whether the next start can declare it, so that it is stored.
    bool stored;
};

// A value as large as a client may write it, and 64 bytes less, written by a
// client and by an import. The declaration of the largest is larger than its
// write: it is refused where it is committed or imported, with one line naming
// the item, and the row keeps the last good value; the data store keeps what the
// client wrote until the power cut (what an import failed to give it, it never
// held). The smaller one is stored. Either way the daemon starts again over the store, with the data
// store holding the values and after a power cut of both daemons, and every row
// reads back.
// The texts and the byte blocks are two suites, so that they run side by side.
class LargestValueTest : public HoarvendValuesTest {
protected:
    void Run(bool bytes);
};
class LargestTextTest : public LargestValueTest {};
class LargestByteBlockTest : public LargestValueTest {};

TEST_F(LargestTextTest, IsStoredOrRefusedAndTheStoreStarts)
{
    Run(false);
}

TEST_F(LargestByteBlockTest, IsStoredOrRefusedAndTheStoreStarts)
{
    Run(true);
}

void LargestValueTest::Run(bool bytes)
{
    const std::string word = bytes ? "Bytes" : "Text";
    const struct {
        const char* name;
        std::size_t less;
        bool byImport;
        bool stored;
    } all[] = {{"Largest", 0, false, false},
               {"Less64", 64, false, true},
               {"LargestImported", 0, true, false},
               {"Less64Imported", 64, true, true}};
    std::vector<LargeCase> cases;
    std::vector<std::string> names;
    for (const auto& c : all)
        names.push_back("Config_" + word + c.name);
    for (std::size_t i = 0; i < names.size(); ++i)
        cases.push_back({names[i].c_str(), bytes, all[i].less, all[i].byImport, all[i].stored});
    const auto limit = static_cast<std::size_t>(DBusDaemon::Limit("max_message_size"));
    auto valueOf = [&](const LargeCase& c) {
        const Large empty{c.bytes, 0, 'a'};
        return Large{c.bytes, limit - LargeClient::WriteSize(c.name, empty) - c.less, c.bytes ? '\x01' : 'w'};
    };
    // The text each row holds in the end: the value where it is stored, else the first.
    std::map<std::string, std::string> rowTexts;
    for (const auto& c : cases) {
        const Large first{c.bytes, 3, 'o'};
        store.Add(c.name, first.Type(), first.RowText(), 0, 2);
        rowTexts[c.name] = c.stored ? valueOf(c).RowText() : first.RowText();
    }
    StartDaemon();

    // The largest write the bus takes: one byte more ends the writer's connection.
    {
        LargeClient beyond(bus.Address());
        Large value = valueOf(cases[0]);
        ++value.size;
        EXPECT_FALSE(beyond.Write(cases[0].name, value));
        EXPECT_FALSE(beyond.Connected());
    }

    LargeClient client(bus.Address());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Large value = valueOf(c);
        if (!c.byImport) {
            ASSERT_TRUE(client.Write(c.name, value));
            continue;
        }
        StoreFile file(files.File(std::string(c.name) + ".db"));
        file.Add(c.name, value.Type(), c.stored ? rowTexts[c.name] : value.RowText(), 0, 2);
        items.Write("Bool", "TransferSuccessful", W::Bool(!c.stored));
        items.Command(2, file.Path());
        EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == (c.stored ? "true" : "false"); },
                              LargeValueLimit));
    }
    Settle();

    auto everyRowReadsBack = [&](const std::string& when, bool poweredUp) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + when);
            const Large value = valueOf(c);
            const Large first{c.bytes, 3, 'o'};
            const bool itemHoldsValue = c.stored || (!c.byImport && !poweredUp);
            EXPECT_TRUE(Holds(store, c.name, rowTexts[c.name]));
            EXPECT_TRUE(client.Holds(c.name, itemHoldsValue ? value : first));
        }
    };
    everyRowReadsBack("as written", false);
    for (const auto& c : cases) {
        if (c.stored)
            continue;
        const std::string line = c.byImport ? std::string(" failed at row ") + c.name + ": declaring " + c.name
                                            : std::string("Not storing the new value of ") + c.name + ": declaring " +
                                                  c.name + " with this value takes a message of ";
        EXPECT_EQ(Containing(Errors(), line), 1u) << line;
    }
    EXPECT_TRUE(LinesAt(hoarvend->Logs(), LOG_CRIT).empty());

    StartDaemon();
    everyRowReadsBack("after a restart of hoarvend", false);
    PowerCycle();
    everyRowReadsBack("after a power cut", true);
}

// --- A refused value and the writes after it ------------------------------------

// A client writes a text as large as the bus takes in a write, too large for the
// next start's declaration, and gets its reply; another client, on its own
// connection, then writes its own value, this long after the reply. The refused
// value undoes nothing that came after it: item and row hold the later value,
// whenever it came. Each round the same, with a later value of its own.
class RefusedThenLaterWriteTest : public HoarvendValuesTest, public ::testing::WithParamInterface<int> {};

TEST_P(RefusedThenLaterWriteTest, TheLaterValueStaysInItemAndRow)
{
    const std::string id = "Config_TruckName";
    store.Add(id, "string", "Truck 12", 0);
    StartDaemon();
    const auto limit = static_cast<std::size_t>(DBusDaemon::Limit("max_message_size"));
    const Large refused{false, limit - LargeClient::WriteSize(id, Large{false, 0, 'a'}), 'w'};
    LargeClient first(bus.Address());
    Items second(bus.Address());
    const std::string refusal = "Not storing the new value of " + id + ": declaring " + id;

    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string later = "Truck " + std::to_string(12 + round);
        ASSERT_TRUE(first.Write(id, refused));
        std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
        second.Write("String", id, W::String(later));
        // Once the refusal is logged and a later write has reached its row, the
        // daemon has handled both values and whatever it did about the first.
        ASSERT_TRUE(WaitUntil([&] { return Containing(Errors(), refusal) == static_cast<std::size_t>(round); },
                              LargeValueLimit))
            << ::testing::PrintToString(Errors());
        Settle();
        EXPECT_EQ(items.Read("String", id), "\"" + later + "\"");
        EXPECT_EQ(store.Value(id), later);
    }
    EXPECT_EQ(store.Updates(id), (std::vector<std::string>{"Truck 13", "Truck 14", "Truck 15"}));
    EXPECT_TRUE(LinesAt(hoarvend->Logs(), LOG_CRIT).empty());
}

INSTANTIATE_TEST_SUITE_P(HoarvendValues, RefusedThenLaterWriteTest, ::testing::Values(0, 200, 600),
                         [](const auto& info) { return "After" + std::to_string(info.param) + "ms"; });

// --- File commands without a file --------------------------------------------

// SQLite attaches the empty name (the default of "DatabaseFileCommand") as a
// temporary database and ":memory:" in memory: an export there keeps nothing.
TEST_F(HoarvendValuesTest, FileCommandWithoutAFileFails)
{
    StartDaemon();
    for (const std::string name : {"", ":memory:", "file::memory:"}) {
        for (int type : {1, 6}) {
            items.Write("Bool", "TransferSuccessful", W::Bool(true));
            items.Command(type, name);
            EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "false"; }))
                << "type " << type << " to \"" << name << "\"";
        }
    }
    EXPECT_TRUE(hoarvend->Logs().WaitFor("\":memory:\" names no database file"));
    items.Command(1, files.File("export.db"));
    EXPECT_TRUE(WaitUntil([&] { return items.Read("Bool", "TransferSuccessful") == "true"; }));
    EXPECT_TRUE(hoarvend->Process().Running());
}

// --- Start failures ----------------------------------------------------------

struct DamagedRow {
    const char* name;
    const char* id;
    const char* type;
    std::string text;
    const char* cause;
};

const DamagedRow DamagedRows[] = {
    {"NumberThatIsNone", "Config_SpinnerAlarmLevel", "int32", "two", "bad lexical cast"},
    {"ArchiveWithNaN", "Config_MaterialDensities_kg_l", "material_map", MaterialsText({{"Salt", NaN}}),
     "input stream error"},
    {"ItemNameWithABlank", "Config Spinner", "int32", "2", "invalid item name"},
    {"StringNotUtf8", "Config_TruckName", "string", "Ok\xff", "string is not valid UTF-8"},
    // Stored by a daemon that did not check its declaration: the start sends none of it.
    {"TextTooLargeToDeclare", "Config_TruckName", "string", BeyondTheBussMessageSize(),
     "declaring Config_TruckName with this value takes a message of "},
};

class DamagedRowTest : public HoarvendValuesTest, public ::testing::WithParamInterface<DamagedRow> {};

TEST_P(DamagedRowTest, StopsTheStartNamingTheRowAndTheFile)
{
    const DamagedRow& c = GetParam();
    store.Add("Config_First", "int32", "1", 0);
    store.Add(c.id, c.type, c.text, 0);
    store.Add("Config_Later", "int32", "3", 0);
    const ProcessResult result = RunDaemon();
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_NE(result.err.find("Store " + storePath + ", row " + c.id + ": "), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.cause), std::string::npos) << result.err;
    EXPECT_EQ(items.Read("Int32", "Config_Later"), "<error>");
}

INSTANTIATE_TEST_SUITE_P(HoarvendValues, DamagedRowTest, ::testing::ValuesIn(DamagedRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A page of the table that SQLite finds damaged: the start names the last row
// it could read.
TEST_F(HoarvendValuesTest, DamagedPageStopsTheStartNamingTheRowBeforeItAndTheFile)
{
    store.Exec("DROP TRIGGER log_update; DROP TABLE updates; BEGIN");
    for (int row = 0; row < 200; ++row)
        store.Add("Config_Row" + std::to_string(row), "string", std::string(200, 'a' + row % 26), 0);
    store.Exec("COMMIT");
    const int pageSize = std::stoi(store.Rows("PRAGMA page_size").front());
    const int pages = std::stoi(store.Rows("PRAGMA page_count").front());

    // The last leaf page of a table (type 13): late in the table's scan.
    std::fstream file(storePath, std::ios::in | std::ios::out | std::ios::binary);
    int damaged = 0;
    for (int page = 2; page <= pages; ++page) {
        file.seekg(static_cast<std::streamoff>(page - 1) * pageSize);
        if (file.get() == 13)
            damaged = page;
    }
    ASSERT_GT(damaged, 2);
    file.seekp(static_cast<std::streamoff>(damaged - 1) * pageSize);
    file.put(0x7f);
    file.close();

    const ProcessResult result = RunDaemon();
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_NE(result.err.find("Store " + storePath + ", the row after Config_Row"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("database disk image is malformed"), std::string::npos) << result.err;
}

} // namespace
