#include "persistence/HoarvendApp.h"

#include "persistence/ConfigurationDatabase.h"
#include "persistence/Sqlite3Database.h"
#include "persistence/StoreLock.h"

#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <exception>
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

// Runs the main loop. A failure inside a handler (a write the store refused, a
// file command that could not be done) has been logged where it happened and
// has left its record ready to write again; the daemon goes on serving, since
// every later change would be lost without it. A lost connection to the bus
// ends it: no change can reach it again, while the data store would go on
// acknowledging them to every client. What it holds is written first: the
// delayed values, and the rows a locked or full store refused so far.
void Serve(CoreData::DBus::StandaloneDataClient& client, ConfigurationDatabase& configuration)
{
    for (;;) {
        try {
            client.Enter();
            return;
        } catch (const CoreData::Factory::ConnectionError&) {
            configuration.BeforeTheEnd();
            throw;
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
    const CoreData::Persistence::StoreLock lock = CoreData::Persistence::StoreLock::Take(store);
    if (lock.outcome == CoreData::Persistence::StoreLock::Outcome::Refused) {
        // Said in the shell that started it too: a refusal is no failure of the
        // system, so nothing else reports it.
        kit::Log::Error(lock.line);
        std::cerr << "hoarvend: " << lock.line << std::endl;
        return 1;
    }
    if (lock.outcome == CoreData::Persistence::StoreLock::Outcome::ReadOnly)
        kit::Log::Warning(lock.line);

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
    auto database = std::make_shared<CoreData::Database::Sqlite3Database>(store, true);
    configuration = std::make_unique<ConfigurationDatabase>(database);
    configuration->SetReadAgain([&client] { client.GetFactory()->Refresh(); });

    Daemonize();
    if (lock.lock)
        lock.lock->NoteHolder();
    kit::Log::Notice("started");
    ReportPresence(kit::Settings::Path("/dev/usbdisk"), "USB_DriveDetected");
    // Relative on purpose: below the working directory, "/" once detached.
    ReportPresence("dev/cellModemSerial", "CellAvailable");

    Serve(client, *configuration);
    configuration.reset();
    return 0;
}
