// Commits of `hoarvend` against SQLite's own floor, all on one store file in
// its own journal mode:
//   raw            one prepared UPDATE of one row, run to its end;
//   hoarvend only  the daemon's record set in this process, without a bus: an
//                  item write goes through the row's policy and record to its UPDATE;
//   end to end     a client writes the item to `quindelad`, whose change reaches
//                  the running daemon, which writes the row.
// Each iteration runs a batch of every kind in turn, so that all kinds meet the
// same load on the machine, and this process takes the daemon's priority. The end-to-end batch is written back to back and
// timed until its last value is in the file: the daemon's sustained rate.
// The daemon's start is timed in hoarvend_start.cpp.
//
// KeptRowsWhenTheStoreComesBack: the record set in this process keeps the settings
// of as many rows while another connection holds the store; once it lets go, the
// retry pass that writes them all is timed (the main loop is held that long).
//
// Needs the built `quindelad` and `hoarvend`.
#include "persistence/ConfigurationDatabase.h"
#include "persistence/Sqlite3Database.h"

#include "support/DBusDaemon.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace coredata::test;
using Clock = std::chrono::steady_clock;

const int Batch = 40;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class Connection {
public:
    Connection(const std::string& path, int busyMs)
    {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path);
        sqlite3_busy_timeout(db, busyMs);
    }
    ~Connection() { sqlite3_close(db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Exec(const std::string& sql)
    {
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in: " + sql);
    }
    // The first column of the first row, or "" when there is none or the file is busy.
    std::string Scalar(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        std::string text;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
            text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return text;
    }

    sqlite3* db = nullptr;
};

// A store under its own root, with the daemon running over it.
struct Daemon {
    TempDir root;
    std::string store;
    std::unique_ptr<LogListener> logs;
    std::unique_ptr<BackgroundProcess> process;

    Daemon() : store(root.File("8350/etc/config.db")) { std::filesystem::create_directories(root.File("8350/etc")); }

    // Launches the daemon and returns the seconds until it logged "started".
    double Start(const std::string& busAddress)
    {
        logs = std::make_unique<LogListener>(root.File("log-" + std::to_string(++starts) + ".sock"));
        auto begin = Clock::now();
        process = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{BuiltProgram("persistence/hoarvend"), "--no-daemon"},
            Environment{{"COREDATA_BUS_ADDRESS", busAddress}, {"COREDATA_ROOT", root.Path()},
                        {"COREDATA_LOG_SOCKET", logs->SocketPath()}});
        if (!logs->WaitFor("started", 120000))
            throw std::runtime_error("hoarvend did not start");
        return Seconds(Clock::now() - begin);
    }
    void Stop()
    {
        if (process) {
            process->Kill(SIGKILL);
            process->Wait();
        }
        process.reset();
    }
    int starts = 0;
};

struct Rates {
    double raw = 0;
    double hoarvendOnly = 0;
    double endToEnd = 0;
    std::string journalMode;
};
Rates rates;

void Commits(benchmark::State& state)
{
    DBusDaemon bus;
    QuindeladProcess server(bus.Address());
    Daemon daemon;
    {
        Connection setup(daemon.store, 20000);
        setup.Exec("CREATE TABLE sysvar (id TEXT PRIMARY KEY NOT NULL, value TEXT, type TEXT, commit_delay_secs INTEGER, "
                   "category INTEGER);"
                   "INSERT INTO sysvar VALUES ('Bench_EndToEnd', '0', 'int32', 0, 0);"
                   "INSERT INTO sysvar VALUES ('Bench_Local', '0', 'int32', 0, 0);"
                   "INSERT INTO sysvar VALUES ('Bench_Raw', '0', 'int32', 0, 0);");
        rates.journalMode = setup.Scalar("PRAGMA journal_mode");
    }
    daemon.Start(bus.Address());
    RawBusClient client(bus.Address());

    // The record set in this process: the same file, its own row.
    setenv("COREDATA_ROOT", daemon.root.Path().c_str(), 1);
    CoreData::LocalFactory::ResetAll();
    auto factory = std::make_unique<LocalTestFactory>();
    auto local = std::make_unique<ConfigurationDatabase>(
        std::make_shared<CoreData::Database::Sqlite3Database>(daemon.store, true));
    auto localItem = CoreData::Factory::latest()->Get<int>("Bench_Local");

    Connection raw(daemon.store, 300);
    sqlite3_stmt* update = nullptr;
    sqlite3_prepare_v2(raw.db, "UPDATE sysvar SET value = ? WHERE id = 'Bench_Raw'", -1, &update, nullptr);
    // Reads the daemon's row without waiting on its lock.
    Connection watcher(daemon.store, 0);

    Clock::duration rawTime{}, localTime{}, endToEndTime{};
    int value = 0;
    for (auto _ : state) {
        auto begin = Clock::now();
        for (int i = 0; i < Batch; ++i) {
            std::string text = std::to_string(++value);
            sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(update) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(raw.db));
            sqlite3_reset(update);
        }
        rawTime += Clock::now() - begin;

        begin = Clock::now();
        for (int i = 0; i < Batch; ++i)
            localItem->Write(++value);
        localTime += Clock::now() - begin;

        begin = Clock::now();
        for (int i = 0; i < Batch; ++i) {
            BusReply reply = client.Call("com.quillanverto.CoreData", "/com/quillanverto/CoreData/Datum/Bench_EndToEnd",
                                         "com.quillanverto.CoreData.Int32Datum", "Write", {WireArg::Int32(++value)});
            if (reply.error)
                throw std::runtime_error(reply.errorMessage);
        }
        const std::string last = std::to_string(value);
        while (watcher.Scalar("SELECT value FROM sysvar WHERE id = 'Bench_EndToEnd'") != last)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        endToEndTime += Clock::now() - begin;
    }
    sqlite3_finalize(update);
    local.reset();
    factory.reset();
    daemon.Stop();

    double commits = static_cast<double>(state.iterations()) * Batch;
    rates.raw = commits / Seconds(rawTime);
    rates.hoarvendOnly = commits / Seconds(localTime);
    rates.endToEnd = commits / Seconds(endToEndTime);
    state.counters["raw_per_s"] = rates.raw;
    state.counters["hoarvend_only_per_s"] = rates.hoarvendOnly;
    state.counters["end_to_end_per_s"] = rates.endToEnd;
    state.SetLabel("journal_mode=" + rates.journalMode);
}

BENCHMARK(Commits)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

void KeptRowsWhenTheStoreComesBack(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    TempDir root;
    std::filesystem::create_directories(root.File("8350/etc"));
    const std::string store = root.File("8350/etc/config.db");
    {
        Connection setup(store, 20000);
        setup.Exec("CREATE TABLE sysvar (id TEXT PRIMARY KEY NOT NULL, value TEXT, type TEXT, commit_delay_secs INTEGER, "
                   "category INTEGER); BEGIN;");
        for (int row = 0; row < rows; ++row)
            setup.Exec("INSERT INTO sysvar VALUES ('Bench_Kept" + std::to_string(row) + "', '0', 'int32', 0, 0);");
        setup.Exec("COMMIT");
    }
    setenv("COREDATA_ROOT", root.Path().c_str(), 1);
    LogCapture quiet;
    VirtualClock clock;
    CoreData::LocalFactory::ResetAll();
    auto factory = std::make_unique<LocalTestFactory>();
    auto config =
        std::make_unique<ConfigurationDatabase>(std::make_shared<CoreData::Database::Sqlite3Database>(store, true));
    std::vector<std::shared_ptr<CoreData::Datum<int>>> items;
    for (int row = 0; row < rows; ++row)
        items.push_back(CoreData::Factory::latest()->Get<int>("Bench_Kept" + std::to_string(row)));
    Connection holder(store, 20000);
    Connection watcher(store, 20000);
    int value = 0;
    for (auto _ : state) {
        state.PauseTiming();
        holder.Exec("BEGIN EXCLUSIVE");
        ++value;
        for (const auto& item : items)
            item->Write(value);
        holder.Exec("COMMIT");
        state.ResumeTiming();
        config->RetryUnwritten();
        state.PauseTiming();
        if (watcher.Scalar("SELECT count(*) FROM sysvar WHERE value = '" + std::to_string(value) + "'") !=
            std::to_string(rows))
            throw std::runtime_error("the kept rows were not written");
        state.ResumeTiming();
    }
    config.reset();
    factory.reset();
    state.counters["rows_per_s"] =
        benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(KeptRowsWhenTheStoreComesBack)->Arg(200)->Arg(1000)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    int priority = nice(-20);
    (void)priority;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (rates.raw > 0) {
        std::printf("\nCommits per second on one file, journal mode %s:\n", rates.journalMode.c_str());
        std::printf("  raw SQLite UPDATE   %9.1f\n", rates.raw);
        std::printf("  hoarvend only       %9.1f   (hoarvend only / raw = %.2f)\n", rates.hoarvendOnly,
                    rates.hoarvendOnly / rates.raw);
        std::printf("  end to end          %9.1f   (end to end / raw = %.2f)\n", rates.endToEnd, rates.endToEnd / rates.raw);
    }
    return 0;
}
