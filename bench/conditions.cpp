// The cost of one "AugerReverse" write in a full spreader configuration: four
// cross augers and four spinners, each with its normal and its calibration
// parent condition, as the controllers build them, every condition with one
// listener. Reports nanoseconds and heap allocations per write, and how many
// listener calls one write causes on average (the value toggles each time).
#include "CoreData/Conditions/ParentCondition.h"
#include "CoreData/Enumerations.h"

#include "support/LocalTestFactory.h"

#include "CountingAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using namespace CoreData;
using coredata::test::LocalTestFactory;

struct Spreader {
    explicit Spreader(LocalTestFactory::Echo echo) : factory(echo)
    {
        const char* bools[] = {"AugerReverse", "AugerClearJamRequest", "CrossAugerRight",
                               "XMLConfig_GranularEnabled", "GranularOn", "Config_SpinnerReverseEnabled",
                               "SpinnerReverse", "XMLConfig_DirectEnabled", "DirectOn"};
        for (const char* name : bools)
            factory.DeclareBoolDatum(name, false);
        for (const char* name : {"Config_CalibUnloadCross", "Config_CalibUnloadSpinner", "Config_CalibUnloadAuger"})
            factory.DeclareInt32Datum(name, 0);
        const int crossParents[] = {ParentFunction_AugerForward, ParentFunction_AugerReverse, ParentFunction_Auger,
                                    ParentFunction_Auger};
        const int spinnerParents[] = {ParentFunction_Cross1Left, ParentFunction_Cross2Right,
                                      ParentFunction_Cross3Or4, ParentFunction_AugerForward};
        for (int n = 1; n <= 4; ++n) {
            factory.DeclareInt32Datum("XMLConfig_CrossAuger" + std::to_string(n) + "Parent", crossParents[n - 1]);
            factory.DeclareInt32Datum("XMLConfig_Spinner" + std::to_string(n) + "Parent", spinnerParents[n - 1]);
        }
        factory.Get<bool>("XMLConfig_GranularEnabled")->Write(true);
        factory.Get<bool>("GranularOn")->Write(true);
        factory.DeliverEchoes();

        for (int n = 1; n <= 4; ++n) {
            conditions.push_back(ParentCondition::Cross(n));
            conditions.push_back(ParentCondition::CalibUnloadCross(n));
        }
        for (int n = 1; n <= 4; ++n) {
            conditions.push_back(ParentCondition::Spinner(n));
            conditions.push_back(ParentCondition::CalibUnloadSpinner(n));
        }
        for (const auto& condition : conditions)
            links.emplace_back(condition->Changed.connect([this](bool) { ++listenerCalls; }));

        augerReverse = factory.Get<bool>("AugerReverse");
    }

    LocalTestFactory factory;
    std::vector<ConditionPtr> conditions;
    std::vector<boost::signals2::scoped_connection> links;
    std::shared_ptr<Datum<bool>> augerReverse;
    std::size_t listenerCalls = 0;
};

void Run(benchmark::State& state, LocalTestFactory::Echo echo)
{
    Spreader spreader(echo);
    bool value = false;
    const std::size_t allocationsBefore = allocations;
    for (auto _ : state) {
        value = !value;
        spreader.augerReverse->Write(value);
        spreader.factory.DeliverEchoes();
    }
    const double writes = static_cast<double>(state.iterations());
    state.counters["allocs/write"] = static_cast<double>(allocations - allocationsBefore) / writes;
    state.counters["emissions/write"] = static_cast<double>(spreader.listenerCalls) / writes;
}

// The write as the writing process sees it: every handle of the item notified once.
void AugerReverseWrite(benchmark::State& state)
{
    Run(state, LocalTestFactory::Echo::Off);
}

// The write and then the data store's echo of it, as the main loop delivers it.
void AugerReverseWriteAndEcho(benchmark::State& state)
{
    Run(state, LocalTestFactory::Echo::Queued);
}

BENCHMARK(AugerReverseWrite);
BENCHMARK(AugerReverseWriteAndEcho);

} // namespace

BENCHMARK_MAIN();
