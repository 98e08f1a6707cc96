/*
 * Ties a family's map of times in the data store to its registered timed behaviours, for
 * AutoRecall and Float. Family supplies each family's map item and duplicate flag name.
 * ApplyStoredTimes seeds the behaviours from the stored map, writes back exactly the registered
 * names and then installs the change hook. Later edits arrive through OnTimesChanged, which
 * republishes through PublishTimes with the hook removed during its own write.
 */
#include "behaviours/TimedBehaviorUpdater.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"

#include <stdexcept>
#include <utility>

namespace {

template <typename T>
struct Family;

template <>
struct Family<AutoRecall> {
    static constexpr const char* TimesItem = "JoystickAdjustableAutoRecallTime";
    static constexpr const char* DuplicateItem = "DuplicateAutoRecallName";
};

template <>
struct Family<Float> {
    static constexpr const char* TimesItem = "FloatDelays";
    static constexpr const char* DuplicateItem = "DuplicateFloatName";
};

} // namespace

template <typename T>
TimedBehaviorUpdater<T>::TimedBehaviorUpdater()
    : m_Times(CoreData::WriteCachedDatum<CoreData::StringIntMap>::Get(Family<T>::TimesItem))
{
}

template <typename T>
TimedBehaviorUpdater<T>::~TimedBehaviorUpdater()
{
    // Clears the hook, which captures this, so the shared item handle cannot call into a destroyed
    // updater.
    m_Times->changed = nullptr;
}

template <typename T>
bool TimedBehaviorUpdater<T>::Contains(const std::string& name) const
{
    return m_Registry.count(name) != 0;
}

template <typename T>
void TimedBehaviorUpdater<T>::AddTimedBehavior(const std::string& name, std::shared_ptr<TimedBehavior> behavior)
{
    if (!behavior)
        throw std::invalid_argument(std::string(T::TypeName()) + " " + name + ": no timed behaviour");
    if (Contains(name)) {
        // The first registration stays; a duplicate only raises the flag item, which must exist in
        // the store.
        CoreData::Factory::latest()->Get<bool>(Family<T>::DuplicateItem)->Write(true);
        return;
    }
    kit::Log::Debug("%s - Adding TimedBehavior %s", T::TypeName(), name.c_str());
    m_Registry.emplace(name, std::move(behavior));
}

template <typename T>
void TimedBehaviorUpdater<T>::SetTime(const std::string& name, int seconds)
{
    auto it = m_Registry.find(name);
    if (it != m_Registry.end())
        it->second->SetTime(seconds);
}

template <typename T>
void TimedBehaviorUpdater<T>::ApplyStoredTimes()
{
    // Stored names that are not registered are dropped from the rewritten map. For example, stored
    // {a:5, z:9} with a and b registered (b at 0) writes {a:5, b:0}.
    const CoreData::StringIntMap stored = m_Times->Read();
    CoreData::StringIntMap times;
    for (const auto& [name, behavior] : m_Registry) {
        auto it = stored.find(name);
        if (it != stored.end()) {
            SetTime(name, it->second);
            times[name] = it->second;
        } else {
            times[name] = behavior->GetTime();
        }
    }
    // This write comes before FollowTimes, so it does not come back through OnTimesChanged.
    m_Times->Write(times);
    FollowTimes();
}

template <typename T>
void TimedBehaviorUpdater<T>::FollowTimes()
{
    m_Times->changed = [this](CoreData::Datum<CoreData::StringIntMap>&, const CoreData::StringIntMap& times) {
        OnTimesChanged(times);
    };
}

template <typename T>
void TimedBehaviorUpdater<T>::OnTimesChanged(const CoreData::StringIntMap& times)
{
    // An empty map means reset: every time goes to 0 and the full map is written back.
    if (times.empty()) {
        ResetAllTimes();
        PublishTimes();
        return;
    }
    const bool unknownName = ApplyTimes(times);
    // Rewrites when the map names an unknown behaviour or lacks a registered one. For example,
    // with a and b registered, {a:3} has size 1 < 2, so the map is republished. A map holding
    // exactly the registered names writes nothing, which ends the loop.
    if (unknownName || times.size() < m_Registry.size())
        PublishTimes();
}

template <typename T>
bool TimedBehaviorUpdater<T>::ApplyTimes(const CoreData::StringIntMap& times)
{
    bool unknownName = false;
    for (const auto& [name, seconds] : times) {
        if (Contains(name))
            SetTime(name, seconds);
        else
            unknownName = true;
    }
    return unknownName;
}

template <typename T>
void TimedBehaviorUpdater<T>::ResetAllTimes()
{
    for (const auto& entry : m_Registry)
        entry.second->SetTime(0);
}

template <typename T>
CoreData::StringIntMap TimedBehaviorUpdater<T>::BuildTimesMap() const
{
    CoreData::StringIntMap times;
    for (const auto& [name, behavior] : m_Registry)
        times[name] = behavior->GetTime();
    return times;
}

template <typename T>
void TimedBehaviorUpdater<T>::PublishTimes()
{
    // The own write is no edit of the display; its report by the store, which may come
    // later, applies the same times again and writes nothing.
    m_Times->changed = nullptr;
    // If the write throws, the hook is restored before the exception propagates, so following the
    // item is never lost.
    try {
        m_Times->Write(BuildTimesMap());
    } catch (...) {
        FollowTimes();
        throw;
    }
    FollowTimes();
}

// Explicit instantiations for the two families, matching the extern declarations in the header.
template class TimedBehaviorUpdater<AutoRecall>;
template class TimedBehaviorUpdater<Float>;
