#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/Timestamped.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

// The one liquid path of direct application (pump output, feedback counter, three
// spray lanes) shared by the anti-ice, dust-control and herbicide functions. The
// first enabled of them, in that order, drives "DirectOutputDC" and gets the pump's
// feedback counts; with none enabled the configured chain ("DirectChainIn",
// "DirectFeedbackChainOut") has it. The lane requests of all three are ORed onto
// the shared lane items, and the debounced tank sensors raise the low-liquid
// warnings of every function that draws from them.
class LiquidManager {
public:
    static const int DebounceMilliseconds = 5000;

    // Who drives the pump, in priority order.
    enum class Route { AntiIce, DustControl, Herbicide, Chain };

    LiquidManager();
    ~LiquidManager();
    LiquidManager(const LiquidManager&) = delete;
    LiquidManager& operator=(const LiquidManager&) = delete;

    // The function that has the pump now.
    Route Routed();

    static const std::list<std::string>& PrewetNames();
    static const std::list<std::string>& TowPlowNames();
    static const std::list<std::string>& SharedTankLiquids();
    static const std::list<std::string>& Lanes();

private:
    using IntItem = std::shared_ptr<CoreData::LocalDatum<int>>;
    using CountItem = std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>>;

    void OnRouteChanged();
    void OnDirectFeedbackCounts(const CoreData::Timestamped<int>& sample);
    // The warning item follows the condition's signals.
    void Warn(const CoreData::ConditionPtr& condition, const std::string& item);

    std::shared_ptr<CoreData::Datum<bool>> m_DirectEnabled;
    std::shared_ptr<CoreData::Datum<bool>> m_DustControlEnabled;
    std::shared_ptr<CoreData::Datum<bool>> m_HerbicideEnabled;
    IntItem m_AntiIceOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_DirectOutput;
    IntItem m_DustControlOutput;
    IntItem m_HerbicideOutput;
    IntItem m_ChainIn;
    std::vector<CoreData::ConditionPtr> m_Warnings;
    std::vector<CoreData::ConditionPtr> m_Lanes;
    std::vector<std::shared_ptr<CoreData::WriteCachedDatum<bool>>> m_WarningItems;
    std::vector<std::shared_ptr<CoreData::WriteCachedDatum<bool>>> m_LaneItems;
    std::vector<boost::signals2::scoped_connection> m_Links;
    CountItem m_AntiIceFeedback;
    CountItem m_DustControlFeedback;
    CountItem m_HerbicideFeedback;
    CountItem m_DirectFeedback;
    CountItem m_ChainFeedback;
    // The raw count of the last sample; none before the first.
    bool m_HaveReference = false;
    std::uint16_t m_LastRaw = 0;
    std::uint16_t m_Counters[4] = {0, 0, 0, 0};
};
