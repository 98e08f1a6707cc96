#pragma once

#include "support/ForegroundDaemon.h"
#include "support/Process.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace coredata::test {

// A process of the truck: its name, when the next one may start ("bus", "daemon",
// "started" or "-"), its command line and where the list sends its standard output (a
// file, "-" for the starter's own; "" when the list says nothing).
struct ListedProcess {
    std::string name;
    std::string ready;
    std::vector<std::string> argv;
    std::string output;
};

// The simulated demo truck as scripts/demo-truck.list describes it, which
// scripts/start-truck starts for the demo and the benchmark: its settings, its store
// and configuration, the files under its root and its processes in start order, every
// ${NAME} put in (escaped as a D-Bus address has it in a word that is one). The given
// settings (COREDATA_ROOT among them) take the place of the list's own. Throws
// std::runtime_error on a line it does not know.
class TruckList {
public:
    explicit TruckList(const Environment& given);

    // Every setting of the programs, the given ones included.
    const Environment& Settings() const { return settings_; }
    // The SQL scripts of the store and the configuration, below the source tree.
    const std::vector<std::string>& StoreScripts() const { return storeScripts_; }
    const std::string& Configuration() const { return configuration_; }
    // Path below the root and content of each file.
    const std::vector<std::pair<std::string, std::string>>& Files() const { return files_; }
    const std::vector<ListedProcess>& Processes() const { return processes_; }

private:
    std::string Expand(const std::string& word) const;

    Environment settings_;
    std::vector<std::string> storeScripts_;
    std::string configuration_;
    std::vector<std::pair<std::string, std::string>> files_;
    std::vector<ListedProcess> processes_;
};

// Takes the option and its value out of the command line; its value, or "" when the
// command line has none.
std::string TakeOption(std::vector<std::string>& argv, const std::string& option);

// Sets up the truck's root as scripts/start-truck does: the files of the list, the store
// made from its scripts, the hardware configuration (`configuration` below the source
// tree; the list's own when empty) and the folder of the simulated buses.
void SetUpTruckRoot(const TruckList& list, const std::string& root, const std::string& configuration = {});

// What a record of the data logging books, as its "Changed" carries it: the distance,
// the granular kilograms of the groups without and with prewet or direct, and the
// prewet's litres. Empty when the text holds fewer totals than a record has.
struct RecordTotals {
    double km = 0.0;
    double kg = 0.0;
    double litres = 0.0;
};
std::optional<RecordTotals> ParseRecordTotals(const std::string& text);

// A program of the truck run in the foreground in the truck's root, ready once it has
// logged "started".
class ListedDaemon : public ForegroundDaemon {
public:
    ListedDaemon(const std::string& root, std::vector<std::string> argv, const Environment& env,
                 const std::string& name);
};

} // namespace coredata::test
