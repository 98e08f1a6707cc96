/*
 * Collects, during the start-up walks, which output usages feed which others through spreader
 * output chains, and hands that map to each direct or valve module it visits. Afterwards it
 * rewrites the stored output lists and the linear sensor lists from configuration data. The
 * constructor takes its handles before those data are filled, and the reconcile steps read them
 * later. All chains must be visited before the modules, because each module receives the map as it
 * stands at its own visit.
 */
#include "XML/XML_ItemValidator.h"

#include "behaviours/SpreaderOutputChain.h"
#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/StringsFor.h"
#include "kit/Log.h"
#include "modules/AddValidOutput.h"
#include "modules/DirectModule.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

XML_ItemValidator::XML_ItemValidator()
    : m_LinearSensorCount(CoreData::LocalFactory::GetDatum<int>("LinearSensorCount", false))
{
    // One handle per type value from OutputType_OnOff to OutputType_TowPlowDirect, keyed by that
    // value and named by the type's string plus ValidOutputs. ReconcileOutputLists walks exactly
    // these keys.
    for (int type = OutputType_OnOff; type <= OutputType_TowPlowDirect; ++type)
        m_ValidOutputs[type] = CoreData::LocalFactory::GetDatum<CoreData::ProportionalOutputMap>(
            StringsFor<OutputType>::Get(type) + "ValidOutputs", false);
}

XML_ItemValidator::~XML_ItemValidator()
{
    kit::Log::Debug("XML_ItemValidator - Released");
}

void XML_ItemValidator::VisitSpreaderOutputChain(SpreaderOutputChain& chain)
{
    AddChain(chain.GetInputType(), chain.GetOutputType());
}

void XML_ItemValidator::AddChain(int inputUsage, int outputUsage)
{
    // operator[] makes an empty list for an output usage first seen here.
    std::list<int>& feeding = m_UsageChains[outputUsage];
    feeding.push_back(inputUsage);
    // A chain onto its own usage is only recorded: merging it into itself would never end.
    if (inputUsage == outputUsage)
        return;
    // Whatever fed the input now feeds this output, behind it: with {2:[1]}, AddChain(2,3) gives
    // {3:[2,1]} and drops key 2. Erasing that other entry leaves the feeding reference valid.
    const auto fed = m_UsageChains.find(inputUsage);
    if (fed != m_UsageChains.end()) {
        feeding.insert(feeding.end(), fed->second.begin(), fed->second.end());
        m_UsageChains.erase(fed);
    }
    // When this output feeds another chain, its feeders move on to that chain's output.
    for (auto& [key, list] : m_UsageChains) {
        // Only the nearest feeder is compared. Call order gives the same result: AddChain(2,3) and
        // then AddChain(1,2) first hold {3:[2]} and {2:[1]}, then move [1] behind 2, giving
        // {3:[2,1]}.
        if (key == outputUsage || list.empty() || list.front() != outputUsage)
            continue;
        const auto own = m_UsageChains.find(outputUsage);
        list.insert(list.end(), own->second.begin(), own->second.end());
        // The own entry is erased and the loop is left at once, so at most one chain takes these
        // feeders.
        m_UsageChains.erase(own);
        return;
    }
}

// Each module gets the map as collected so far; chains visited after it never reach it.
void XML_ItemValidator::VisitDirectModule(DirectModule& module) { module.ApplyOutputUsages(m_UsageChains); }

void XML_ItemValidator::VisitTenPortValveModule(TenPortValveModule& module) { module.ApplyOutputUsages(m_UsageChains); }

void XML_ItemValidator::VisitTwentyPortValveModule(TwentyPortValveModule& module)
{
    module.ApplyOutputUsages(m_UsageChains);
}

void XML_ItemValidator::ReconcileOutputLists()
{
    for (const auto& [type, validItem] : m_ValidOutputs) {
        auto outputs = CoreData::Factory::latest()->Get<CoreData::ProportionalOutputMap>(OutputsItemName(type));
        const CoreData::ProportionalOutputMap old = outputs->Read();
        CoreData::ProportionalOutputMap valid = validItem->Read();
        // Only names in the valid map survive, and each keeps its stored entry if it had one:
        // stored {A:x,B:y} and valid {A:a,C:c} write {A:x,C:c}.
        for (auto& [name, entry] : valid) {
            const auto stored = old.find(name);
            if (stored != old.end())
                entry = stored->second;
        }
        outputs->Write(valid);
    }
}

void XML_ItemValidator::UpdateLinearSensorLists()
{
    auto factory = CoreData::Factory::latest();
    auto voltageItem = factory->Get<CoreData::LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_V");
    CoreData::LinearAnalogSensorInfoList sensors = voltageItem->Read();
    const int configured = m_LinearSensorCount->Read();
    const int stored = static_cast<int>(sensors.size());
    // A matching count returns here, before the mA list is looked at, so that list is seeded only
    // when the voltage list was resized.
    if (configured == stored)
        return;
    // Surplus sensors are cut from the end; the empty check stops the loop for a negative count.
    while (static_cast<int>(sensors.size()) > configured && !sensors.empty())
        sensors.pop_back();
    // New sensors are numbered on from the stored count: going from 2 to 4 adds SENSOR 3 and
    // SENSOR 4.
    for (int k = stored + 1; k <= configured; ++k)
        sensors.push_back({"SENSOR " + std::to_string(k), "V", 0.0, 15.0, 0.0, 15.0, 1});
    voltageItem->Write(sensors);

    auto currentItem = factory->Get<CoreData::LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA");
    CoreData::LinearAnalogSensorInfoList current = currentItem->Read();
    // An mA list with any entry is kept as it is.
    if (!current.empty())
        return;
    current.push_back({"HUB IN4", "MA", 0.0, 20.0, 0.0, 20.0, 1});
    currentItem->Write(current);
}
