// The start of `hoarvend`: from its launch until it has declared every row of
// its store and logged "started", over the demo store and over generated
// stores of 3,000 and 30,000 rows; each start meets a fresh data store, so
// every row is a new item. Beside it, the floor: a raw client that sends the
// same declares to a fresh data store without waiting for each reply (the bus
// keeps the order) and collects the replies after, as many under way at once
// as the daemon keeps (64; the bus allows a client 128 by default).
//
// Needs the built `quindelad` and `hoarvend`.
#include "support/DBusDaemon.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace coredata::test;
using Clock = std::chrono::steady_clock;

const std::size_t Window = 64;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text + " in: " + sql);
    }
}

// A generated row: its type tag, stored text and the declare a client sends.
struct RowKind {
    const char* type;
    const char* text;
    const char* word;
    WireArg value;
};

const std::vector<RowKind>& Kinds()
{
    static const std::vector<RowKind> kinds = {
        {"int32", "12", "Int32", WireArg::Int32(12)},
        {"double", "7.25", "Double", WireArg::Double(7.25)},
        {"bool", "1", "Bool", WireArg::Bool(true)},
        {"string", "Spinner valve", "String", WireArg::String("Spinner valve")},
        {"string_int_map", "22 serialization::archive 18 0 0 1 0 0 0 10 SpinnerJam 2\n", "StringIntMap",
         WireArg::Array("(si)", {WireArg::Struct({WireArg::String("SpinnerJam"), WireArg::Int32(2)})})},
    };
    return kinds;
}

std::string RowName(int row)
{
    return "Config_Setting" + std::to_string(row);
}

// Rows of the common types in the proportions of a real store; every third
// delayed, the others written at once.
void FillStore(const std::string& path, int rows)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, "CREATE TABLE sysvar (id TEXT PRIMARY KEY NOT NULL, value TEXT, type TEXT, commit_delay_secs INTEGER, "
             "category INTEGER); BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sysvar VALUES (?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (int row = 0; row < rows; ++row) {
        const RowKind& kind = Kinds()[row % Kinds().size()];
        std::string name = RowName(row);
        sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, kind.text, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, kind.type, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 4, row % 3 == 0 ? 30 : 0);
        sqlite3_bind_int(insert, 5, row % 5);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

void FillDemoStore(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    Exec(db, ReadFile(std::string(COREDATA_SOURCE_DIR) + "/persistence/demo-store.sql"));
    sqlite3_close(db);
}

// Seconds from the launch of the daemon over the store until it logged "started".
double StartDaemon(const TempDir& root, const std::string& busAddress)
{
    LogListener logs(root.File("log.sock"));
    auto begin = Clock::now();
    BackgroundProcess daemon({BuiltProgram("persistence/hoarvend"), "--no-daemon"},
                             Environment{{"COREDATA_BUS_ADDRESS", busAddress}, {"COREDATA_ROOT", root.Path()},
                                         {"COREDATA_LOG_SOCKET", logs.SocketPath()}});
    if (!logs.WaitFor("started", 300000))
        throw std::runtime_error("hoarvend did not start");
    double seconds = Seconds(Clock::now() - begin);
    daemon.Kill(SIGKILL);
    daemon.Wait();
    return seconds;
}

// Seconds a raw client takes to declare the rows, replies collected after;
// with reads, each declare is followed by a "Read" of the item, as the daemon
// reads every item it watches.
double DeclareRaw(const std::string& busAddress, int rows, bool reads)
{
    auto begin = Clock::now();
    RawBusClient client(busAddress);
    DBusConnection* connection = client.Connection();
    std::deque<DBusPendingCall*> outstanding;
    auto collect = [&] {
        DBusPendingCall* pending = outstanding.front();
        outstanding.pop_front();
        dbus_pending_call_block(pending);
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        bool failed = !reply || dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR;
        if (reply)
            dbus_message_unref(reply);
        if (failed)
            throw std::runtime_error("a declare failed");
    };
    auto send = [&](DBusMessage* call) {
        if (outstanding.size() >= Window)
            collect();
        DBusPendingCall* pending = nullptr;
        dbus_connection_send_with_reply(connection, call, &pending, DBUS_TIMEOUT_USE_DEFAULT);
        dbus_message_unref(call);
        if (!pending)
            throw std::runtime_error("the connection is closed");
        outstanding.push_back(pending);
    };
    for (int row = 0; row < rows; ++row) {
        const RowKind& kind = Kinds()[row % Kinds().size()];
        std::string method = std::string("Declare") + kind.word + "Datum";
        DBusMessage* call = dbus_message_new_method_call("com.quillanverto.CoreData", "/com/quillanverto/CoreData/Control",
                                                         "com.quillanverto.CoreData.ServerControl", method.c_str());
        DBusMessageIter writer;
        dbus_message_iter_init_append(call, &writer);
        WireArg::String(RowName(row)).AppendTo(&writer);
        kind.value.AppendTo(&writer);
        send(call);
        if (reads) {
            std::string path = "/com/quillanverto/CoreData/Datum/" + RowName(row);
            std::string interface = std::string("com.quillanverto.CoreData.") + kind.word + "Datum";
            send(dbus_message_new_method_call("com.quillanverto.CoreData", path.c_str(), interface.c_str(), "Read"));
        }
    }
    while (!outstanding.empty())
        collect();
    return Seconds(Clock::now() - begin);
}

std::map<std::string, std::vector<double>> figures;

void Record(benchmark::State& state, const std::string& name, double seconds)
{
    state.SetIterationTime(seconds);
    figures[name].push_back(seconds);
}

void HoarvendStartDemoStore(benchmark::State& state)
{
    TempDir root;
    std::filesystem::create_directories(root.File("8350/etc"));
    FillDemoStore(root.File("8350/etc/config.db"));
    for (auto _ : state) {
        DBusDaemon bus;
        QuindeladProcess server(bus.Address());
        Record(state, "hoarvend, demo store", StartDaemon(root, bus.Address()));
    }
}

void HoarvendStart(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TempDir root;
    std::filesystem::create_directories(root.File("8350/etc"));
    FillStore(root.File("8350/etc/config.db"), rows);
    for (auto _ : state) {
        DBusDaemon bus;
        QuindeladProcess server(bus.Address());
        Record(state, "hoarvend, " + std::to_string(rows) + " rows", StartDaemon(root, bus.Address()));
    }
}

void RawPipelinedDeclares(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    const bool reads = state.range(1) != 0;
    for (auto _ : state) {
        DBusDaemon bus;
        QuindeladProcess server(bus.Address());
        Record(state, std::string(reads ? "raw client with reads, " : "raw client, ") + std::to_string(rows) + " rows",
               DeclareRaw(bus.Address(), rows, reads));
    }
}

BENCHMARK(HoarvendStartDemoStore)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(HoarvendStart)->Arg(3000)->Arg(30000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RawPipelinedDeclares)->Args({3000, 0})->Args({30000, 0})->Args({3000, 1})->Args({30000, 1})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nStart to every row declared (best of the runs):\n");
    for (const auto& [name, runs] : figures) {
        double best = runs.front();
        for (double seconds : runs)
            best = std::min(best, seconds);
        std::printf("  %-28s %8.3f s\n", name.c_str(), best);
    }
    return 0;
}
