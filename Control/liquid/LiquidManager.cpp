/*
 * Ties the one direct-application pump to the anti-ice, dust-control or herbicide function, or
 * else to the chain. The chosen source's duty is forwarded to "DirectOutputDC", and the pump's
 * feedback counts are turned into a separate running counter for each route. The constructor also
 * builds the debounced low-liquid warnings for each tank, and the low-lane items that OR the three
 * functions' lane requests. Each condition writes its item through a scoped connection kept in
 * m_Links. The handlers set on items capture this, so the destructor clears them.
 */
#include "Control/liquid/LiquidManager.h"

#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/Conditions.h"
#include "CoreData/Conditions/SymmetricalHysteresisCondition.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

namespace {

CoreData::ConditionPtr Debounced(const std::string& sensor)
{
    // Each call makes its own timer of DebounceMilliseconds (5000 ms) for the hysteresis condition
    // on that sensor item.
    return CoreData::MakeLocalDatumHysteresisCondition(sensor,
                                                       CoreData::TimerFactory::Make(LiquidManager::DebounceMilliseconds, false));
}

template <typename T>
std::shared_ptr<CoreData::LocalDatum<T>> Local(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<T>(name, false);
}

} // namespace

const std::list<std::string>& LiquidManager::PrewetNames()
{
    static const std::list<std::string> names{"Prewet"};
    return names;
}

const std::list<std::string>& LiquidManager::TowPlowNames()
{
    static const std::list<std::string> names{"TP_Prewet", "TP_Direct"};
    return names;
}

const std::list<std::string>& LiquidManager::SharedTankLiquids()
{
    static const std::list<std::string> names{"AntiIce", "DustControl", "Herbicide"};
    return names;
}

const std::list<std::string>& LiquidManager::Lanes()
{
    static const std::list<std::string> names{"Center", "Left", "Right"};
    return names;
}

LiquidManager::LiquidManager()
    : m_DirectEnabled(CoreData::Factory::latest()->Get<bool>("XMLConfig_DirectEnabled")),
      m_DustControlEnabled(CoreData::Factory::latest()->Get<bool>("XMLConfig_DustControlEnabled")),
      m_HerbicideEnabled(CoreData::Factory::latest()->Get<bool>("XMLConfig_HerbicideEnabled")),
      m_AntiIceOutput(Local<int>("AntiIceOutputDC")),
      m_DirectOutput(CoreData::WriteCachedDatum<int>::GetLocal("DirectOutputDC")),
      m_DustControlOutput(Local<int>("DustControlOutputDC")),
      m_HerbicideOutput(Local<int>("HerbicideOutputDC")),
      m_ChainIn(Local<int>("DirectChainIn")),
      m_AntiIceFeedback(Local<CoreData::Timestamped<int>>("AntiIceFeedbackCounts")),
      m_DustControlFeedback(Local<CoreData::Timestamped<int>>("DustControlFeedbackCounts")),
      m_HerbicideFeedback(Local<CoreData::Timestamped<int>>("HerbicideFeedbackCounts")),
      m_DirectFeedback(Local<CoreData::Timestamped<int>>("DirectFeedbackCounts")),
      m_ChainFeedback(Local<CoreData::Timestamped<int>>("DirectFeedbackChainOut"))
{
    // One condition per tank, shared by every function drawn from it: "Prewet" warns on its own
    // sensor or on the main tank's.
    const auto directTank = Debounced("DirectLowLiquidSensor");
    const auto mainTank = Debounced("LowLiquidSensor");
    const auto towPlowTank = Debounced("TP_LowLiquidSensor");
    for (const auto& name : PrewetNames())
        Warn(Debounced(name + "LowLiquidSensor") || mainTank, name);
    for (const auto& name : TowPlowNames())
        Warn(Debounced(name + "LowLiquidSensor") || towPlowTank, name);
    for (const auto& name : SharedTankLiquids())
        Warn((Debounced(name + "LowLiquidSensor") || directTank) || mainTank, name);

    for (const auto& lane : Lanes()) {
        // For the lane "Left", "DirectLeftLow" follows the OR of "AntiIceLeftLow",
        // "DustControlLeftLow" and "HerbicideLeftLow". The condition is kept in m_Lanes so that it
        // lives as long as its link.
        auto any = (CoreData::MakeLocalDatumConditionByName("AntiIce" + lane + "Low") ||
                    CoreData::MakeLocalDatumConditionByName("DustControl" + lane + "Low")) ||
                   CoreData::MakeLocalDatumConditionByName("Herbicide" + lane + "Low");
        m_Lanes.push_back(any);
        auto item = CoreData::WriteCachedDatum<bool>::GetLocal("Direct" + lane + "Low");
        m_LaneItems.push_back(item);
        m_Links.emplace_back(any->Changed.connect([item](bool value) { item->Write(value); }));
    }

    for (const auto& enable : {m_DirectEnabled, m_DustControlEnabled, m_HerbicideEnabled})
        enable->changed = [this](CoreData::Datum<bool>&, const bool&) { OnRouteChanged(); };
    // Run once here, so the direct output starts with the chosen source's duty before any enable
    // flag changes.
    OnRouteChanged();
    m_DirectFeedback->changed = [this](CoreData::Datum<CoreData::Timestamped<int>>&,
                                       const CoreData::Timestamped<int>& sample) { OnDirectFeedbackCounts(sample); };
}

LiquidManager::~LiquidManager()
{
    // The item handles may be shared with nothing else, but their handlers point here.
    for (const auto& enable : {m_DirectEnabled, m_DustControlEnabled, m_HerbicideEnabled})
        enable->changed = nullptr;
    for (const auto& source : {m_AntiIceOutput, m_DustControlOutput, m_HerbicideOutput, m_ChainIn})
        source->changed = nullptr;
    m_DirectFeedback->changed = nullptr;
}

void LiquidManager::Warn(const CoreData::ConditionPtr& condition, const std::string& name)
{
    m_Warnings.push_back(condition);
    auto item = CoreData::WriteCachedDatum<bool>::Get(name + "LowLiquidWarning");
    m_WarningItems.push_back(item);
    m_Links.emplace_back(condition->Changed.connect([item](bool value) { item->Write(value); }));
}

LiquidManager::Route LiquidManager::Routed()
{
    // The direct-enabled setting stands for anti-ice, and it wins over the other two whatever they
    // hold.
    if (m_DirectEnabled->Read())
        return Route::AntiIce;
    if (m_DustControlEnabled->Read())
        return Route::DustControl;
    if (m_HerbicideEnabled->Read())
        return Route::Herbicide;
    return Route::Chain;
}

void LiquidManager::OnRouteChanged()
{
    const IntItem sources[] = {m_AntiIceOutput, m_DustControlOutput, m_HerbicideOutput, m_ChainIn};
    // The array follows the order of Route: AntiIce 0, DustControl 1, Herbicide 2, Chain 3. With
    // only herbicide enabled, Routed gives index 2, which is m_HerbicideOutput.
    const IntItem& chosen = sources[static_cast<int>(Routed())];
    // Only the chosen source may drive the pump; the chain's handler goes as well,
    // or the chain and a function would both write the output.
    for (const auto& source : sources)
        if (source != chosen)
            source->changed = nullptr;
    chosen->changed = [this](CoreData::Datum<int>&, const int& value) { m_DirectOutput->Write(value); };
    // The new source's present duty goes out at once, without waiting for its next change.
    m_DirectOutput->Write(chosen->Read());
}

void LiquidManager::OnDirectFeedbackCounts(const CoreData::Timestamped<int>& sample)
{
    const auto raw = static_cast<std::uint16_t>(sample.value);
    // The first sample is only the reference: the counter's start is arbitrary.
    const std::uint16_t step = m_HaveReference ? static_cast<std::uint16_t>(raw - m_LastRaw) : 0;
    m_HaveReference = true;
    m_LastRaw = raw;
    const int routed = static_cast<int>(Routed());
    // Each route's counter moves only by the steps taken while it holds the pump. A function's
    // count therefore does not jump when the route switches to it. The bus sample's stamp is kept.
    m_Counters[routed] = static_cast<std::uint16_t>(m_Counters[routed] + step);
    const CountItem targets[] = {m_AntiIceFeedback, m_DustControlFeedback, m_HerbicideFeedback, m_ChainFeedback};
    targets[routed]->Write({static_cast<int>(m_Counters[routed]), sample.stamp});
}
