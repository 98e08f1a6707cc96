#include "persistence/HoarvendApp.h"

#include "persistence/ConfigurationDatabase.h"
#include "persistence/Sqlite3Database.h"
#include "persistence/StoreLock.h"

#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// Sets a start-up item when its device file exists. The item belongs to
// another program; when it is not declared the daemon serves on all the same.
void ReportPresence(const std::string& path, const std::string& item)
{
    if (access(path.c_str(), F_OK) != 0)
        return;
    try {
        CoreData::Factory::latest()->Get<bool>(item)->Write(true);
    } catch (const std::exception& e) {
        kit::Log::Error("Cannot report " + path + " through " + item + ": " + e.what());
    }
}

// Why a store whose lock is held cannot be written all the same; empty when it
// can. SQLite opens a file it may not write read-only without a word, and a
// folder that takes no new file refuses the journal of every write.
std::string WhyNotWritable(const std::string& store, const CoreData::Database::Sqlite3Database& database)
{
    if (database.ReadOnly()) {
        const bool refused = faccessat(AT_FDCWD, store.c_str(), W_OK, AT_EACCESS) != 0;
        return store + ": " + (refused ? std::strerror(errno) : "SQLite opened it read-only");
    }
    const std::string folder = std::filesystem::path(store).parent_path().string();
    if (faccessat(AT_FDCWD, folder.empty() ? "." : folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "its folder takes no new file: " + folder + ": " + std::strerror(errno);
    return "";
}

// The data store the daemon declared its rows to has ended: its items are gone.
class DataStoreEnded : public std::runtime_error {
public:
    explicit DataStoreEnded(const std::string& how)
        : std::runtime_error("The data store that hoarvend served has ended (" + how + ")")
    {
    }
};

// Runs the main loop; returns the program's status. A failure inside a handler
// (a write the store refused, a file command that could not be done) has been
// logged where it happened and has left its record ready to write again; the
// daemon goes on serving, since every later change would be lost without it.
// A lost connection to the bus ends it: no change can reach it again, while the
// data store would go on acknowledging them to every client. So does the end of
// the data store: a new one knows none of the daemon's items, and only a new
// start declares them before the control program declares its defaults. What
// the daemon holds is written first: the delayed values, and the rows a locked
// or full store refused so far.
int Serve(CoreData::DBus::StandaloneDataClient& client, ConfigurationDatabase& configuration)
{
    for (;;) {
        try {
            client.Enter();
            return 0;
        } catch (const CoreData::Factory::ConnectionError&) {
            configuration.BeforeTheEnd();
            throw;
        } catch (const DataStoreEnded& ended) {
            if (!client.GetFactory()->BusStaysConnected()) {
                configuration.BeforeTheEnd();
                throw CoreData::Factory::ConnectionError("The connection to the DBus bus is lost");
            }
            // After the shutdown's last phase the data store's end is the system's
            // own: the daemon ends with it, once it has written what came since.
            if (configuration.FinalPhaseCame()) {
                kit::Log::Notice(std::string(ended.what()) + " after the shutdown's last phase; hoarvend ends");
                return configuration.BeforeTheEnd() ? 0 : 1;
            }
            // An event of the system, not a fault of it: one line, and a status
            // that tells whatever starts the programs to start the daemon again.
            kit::Log::Error(std::string(ended.what()) +
                            "; hoarvend ends, to be started again after the data store and declare its rows there");
            configuration.BeforeTheEnd();
            return 1;
        } catch (const std::exception& e) {
            kit::Log::Error(std::string("A data-item handler failed: ") + e.what());
        }
    }
}

} // namespace

int HoarvendApp::Run(const Arguments&)
{
    // Without the privilege the daemon runs at the priority it has.
    int priority = nice(-20);
    (void)priority;

    const std::string store = kit::Settings::Path("/8350/etc/config.db");
    // The daemon serves a store and makes none: an empty file made here would only
    // stop this start later, and pass for a store at the next one.
    if (access(store.c_str(), F_OK) != 0)
        throw std::runtime_error("No store at " + store + ": there is no such file, and hoarvend makes none");
    CoreData::Persistence::StoreLock lock = CoreData::Persistence::StoreLock::Take(store);
    if (lock.outcome == CoreData::Persistence::StoreLock::Outcome::Refused) {
        // Said in the shell that started it too: a refusal is no failure of the
        // system, so nothing else reports it.
        kit::Log::Error(lock.line);
        std::cerr << "hoarvend: " << lock.line << std::endl;
        return 1;
    }
    // A store that cannot be written is said once at the start, whatever keeps it so.
    const bool saidReadOnly = lock.outcome == CoreData::Persistence::StoreLock::Outcome::ReadOnly;
    if (saidReadOnly)
        kit::Log::Warning(lock.line);
    // The store is written only under its lock file; the store's own lock, held from
    // here on, keeps any other daemon off it meanwhile. A lock file that could not be
    // made at the start is taken once the store's folder takes it, before the first
    // write; should another process hold it then, that is said once.
    auto held = std::make_shared<std::unique_ptr<kit::InstanceLock>>(std::move(lock.lock));
    auto refusalSaid = std::make_shared<bool>(false);
    auto mayWrite = [held, refusalSaid, store] {
        if (!*held) {
            CoreData::Persistence::StoreLock again =
                CoreData::Persistence::StoreLock::TakeLockFile(store, nullptr, !*refusalSaid);
            if (again.outcome == CoreData::Persistence::StoreLock::Outcome::Refused && !*refusalSaid)
                kit::Log::Error(again.line);
            *refusalSaid = *refusalSaid || again.outcome == CoreData::Persistence::StoreLock::Outcome::Refused;
            *held = std::move(again.lock);
        }
        return *held != nullptr;
    };

    CoreData::DBus::StandaloneDataClient client;
    // The daemon hears every "Changed", and the bus drops what it would queue for
    // it beyond its limit; every gap is noticed from the first item on, and the
    // values are then read again. Nothing is dispatched before the loop runs, so
    // the record set is there by the time a gap is reported.
    std::unique_ptr<ConfigurationDatabase> configuration;
    client.GetFactory()->WatchForMissedChanges([&configuration] {
        if (configuration)
            configuration->OnMissedChanges();
    });
    // Nothing of a data store that took the name since is delivered after this.
    client.GetFactory()->WatchForStoreEnd([](const std::string& how) { throw DataStoreEnded(how); });
    auto database = std::make_shared<CoreData::Database::Sqlite3Database>(store, true, mayWrite);
    // The store's own lock and its lock file go only once SQLite has closed the store,
    // whoever lets go of the database last: closing the lock's descriptor of the store
    // earlier would drop the locks SQLite holds on it, and let another daemon take the
    // store while this one's connection is still open.
    database->HoldUntilClosed(std::shared_ptr<kit::InstanceLock>(std::move(lock.store)));
    database->HoldUntilClosed(held);
    if (!saidReadOnly) {
        const std::string why = WhyNotWritable(store, *database);
        if (!why.empty())
            kit::Log::Warning(CoreData::Persistence::StoreLock::ReadOnlyLine(store, why));
    }
    configuration = std::make_unique<ConfigurationDatabase>(database);
    configuration->SetReadAgain([&client] { client.GetFactory()->Refresh(); });
    configuration->SetCheckWhole(
        [&client](std::function<void()> done) { client.GetFactory()->CheckChangesWhole(std::move(done)); });

    Daemonize();
    if (*held)
        (*held)->NoteHolder();
    kit::Log::Notice("started");
    ReportPresence(kit::Settings::Path("/dev/usbdisk"), "USB_DriveDetected");
    // Relative on purpose: below the working directory, "/" once detached.
    ReportPresence("dev/cellModemSerial", "CellAvailable");

    const int status = Serve(client, *configuration);
    configuration.reset();
    return status;
}
