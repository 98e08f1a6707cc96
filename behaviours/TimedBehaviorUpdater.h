#pragma once

#include "behaviours/TimedBehavior.h"
#include "CoreData/StringIntMap.h"
#include "CoreData/WriteCachedDatum.h"

#include <map>
#include <memory>
#include <string>

class AutoRecall;
class Float;

// The registry that joins the display's map of times of one family (name to seconds)
// to the timed behaviours the configuration made:
//
//   family                  map item                            duplicate flag
//   AutoRecall              "JoystickAdjustableAutoRecallTime"  "DuplicateAutoRecallName"
//   Float (its two delays)  "FloatDelays"                       "DuplicateFloatName"
//
// At start-up the stored times are applied; later edits of the item are applied at once.
// The item is rewritten whenever it does not hold exactly the registered names.
//
// The start-up makes one of each family before the configuration is read and hands
// them to the reader, whose float and auto-recall elements register here; the
// registry keeps every registered behaviour alive.
template <typename T>
class TimedBehaviorUpdater {
public:
    // Takes the family's map item, which must exist.
    TimedBehaviorUpdater();
    // Stops following the item.
    ~TimedBehaviorUpdater();
    TimedBehaviorUpdater(const TimedBehaviorUpdater&) = delete;
    TimedBehaviorUpdater& operator=(const TimedBehaviorUpdater&) = delete;

    bool Contains(const std::string& name) const;

    // Registers the behaviour under the name. A name registered before keeps its first
    // behaviour and sets the family's duplicate flag item. An empty behaviour throws
    // std::invalid_argument.
    void AddTimedBehavior(const std::string& name, std::shared_ptr<TimedBehavior> behavior);

    // Sets the time of the behaviour registered under the name; other names are ignored.
    void SetTime(const std::string& name, int seconds);

    // Applies the stored times to the registered behaviours, rewrites the item with
    // exactly the registered names (a behaviour without a stored time keeps its own)
    // and from then on follows the item.
    void ApplyStoredTimes();

    // Applies an edit of the map: an empty map sets every time to 0; entries of names
    // not registered are ignored. A map that lacks a registered name or holds another
    // name is rewritten with the registered times.
    void OnTimesChanged(const CoreData::StringIntMap& times);

private:
    CoreData::StringIntMap BuildTimesMap() const;
    void PublishTimes();
    // True when the map names a behaviour that is not registered.
    bool ApplyTimes(const CoreData::StringIntMap& times);
    void ResetAllTimes();
    void FollowTimes();

    std::map<std::string, std::shared_ptr<TimedBehavior>> m_Registry;
    std::shared_ptr<CoreData::WriteCachedDatum<CoreData::StringIntMap>> m_Times;
};

extern template class TimedBehaviorUpdater<AutoRecall>;
extern template class TimedBehaviorUpdater<Float>;
