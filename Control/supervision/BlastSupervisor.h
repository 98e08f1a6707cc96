#pragma once

#include "Control/model/IDataLogger.h"
#include "Control/model/SimpleControllerInfo.h"
#include "Control/model/StandaloneControllerInfo.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/MaterialMap.h"
#include "CoreData/TimeFunctions.h"
#include "CoreData/Timestamped.h"
#include "CoreData/WriteCachedDatum.h"

#include <array>
#include <boost/signals2/connection.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A short burst of full-rate spreading. While "BlastRequest" is held every function
// that is switched on runs, and the granular, spray-bar and direct set points go to
// 100 % at their blast rates; after the release the blast goes on for the leading
// group's configured time or distance (granular, then spray bar, then direct), then
// every function gets back its control state, percentage and rate. "BlastCancel"
// ends a running blast at once; "BlastActiveState" shows one runs. The time spent in
// blasts goes to the data-logging record, split by the functions that were on.
//
// What a blast saves is what the controllers run for each value: a rate or a
// percentage out of its range as they hold it (below, or not a number: 0, nothing
// metered), a control state its controller does not know as off (in such a state the
// controller drives nothing). A value saved so is said once at warning; the blast's
// end gives it back so, and a blast never leaves its own rate or state in force.
//
// What a blast saved is in the store while it runs: the stored setting
// "BlastSavedSettings" (a map from item name to value) holds the control states,
// percentages and rates the blast's end gives back, written before the blast writes
// its own values and emptied once its end has given them back. A run that ends
// without the blast's end (killed, crashed, forced to stop, the power cut) leaves it
// filled, and the next supervisor gives the operator's values back before anything
// meters: the percentages and rates always (their rows hold the blast's, written at
// once); the control states too when "BlastActiveState" is still true, that is when
// the data store outlived the run and still holds the blast's control states (after a
// cold start they come from their rows, which a blast never writes). No blast of an
// earlier run is taken for a running one. The give-back writes what the controllers
// run for each saved value, and nothing (0, off) for an item whose value is not in
// the row (one written by another hand or an earlier release); its warning names both.
class BlastSupervisor : public IDataLogger {
public:
    BlastSupervisor(std::shared_ptr<CoreData::ITimer> timer, std::shared_ptr<ITimeProvider> clock);
    ~BlastSupervisor() override;
    BlastSupervisor(const BlastSupervisor&) = delete;
    BlastSupervisor& operator=(const BlastSupervisor&) = delete;

    void FillRecord(CoreData::DataLoggingSystemState& record) override;
    void PeekRecord(CoreData::DataLoggingSystemState& record) const override;

    // The run ends (the program stops, the board powers down): a running blast ends
    // as "BlastCancel" ends it, every function back at its saved control state,
    // percentage and rate, so that the store keeps the operator's values and not the
    // blast's. No blast starts after it, also while "BlastRequest" is held.
    void EndOfRun();

    // Whether a blast gives the control state back to the control-state item as it is,
    // that is whether the item's controller runs it; it gives back off for any other.
    static bool GivesBackState(const std::string& item, int state);

    bool Active() const { return m_Active; }
    std::int32_t RemainingCounts() const { return m_RemainingCounts; }

    // The blast-time accumulators, by the main functions whose combination selects them.
    enum Accumulator { GranularOnly, GranularPrewet, DirectOnly, GranularDirect, GranularPrewetDirect, None };

private:
    // A group whose configured time or distance ends a blast: its blast settings and
    // loop mode are those of its controller info.
    struct Group {
        StandaloneControllerInfo* settings = nullptr;
        std::int32_t distanceCounts = 0;
    };

    // The operator's values of a blast that an earlier run did not end, from the store.
    void GiveBackUnendedBlast();
    // The saved values as the controllers run them; those that were not are said.
    void SaveAsRun();
    // The values the running blast gives back at its end, as the controllers run
    // them, into the store.
    void KeepSaved();
    CoreData::MaterialMap Saved();

    void Evaluate();
    // What "BlastCancel" does: a running blast ends at once.
    void Cancel();
    void StartBlast();
    void ArmEnd();
    void CheckEnd();
    void EndBlast();
    void SwitchGranularSetOn();
    void SwitchTowPlowGranularOn();
    // The first taking-part group, or null.
    Group* LeadingGroup();
    void ComputeDistanceCounts(Group& group);
    void AddElapsedTime();
    void SelectAccumulators();
    void OnCondition(int which, bool value);
    void OnStandby(bool standby);
    std::vector<SimpleControllerInfo*> AllInfos();

    std::shared_ptr<CoreData::ITimer> m_Timer;
    std::shared_ptr<ITimeProvider> m_Clock;
    std::shared_ptr<CoreData::LocalDatum<CoreData::Timestamped<int>>> m_JumpStart;
    std::unique_ptr<StandaloneControllerInfo> m_Granular;
    std::unique_ptr<SimpleControllerInfo> m_CrossAuger;
    std::unique_ptr<SimpleControllerInfo> m_Spinner;
    std::unique_ptr<StandaloneControllerInfo> m_Prewet;
    std::unique_ptr<SimpleControllerInfo> m_TPGranular;
    std::unique_ptr<SimpleControllerInfo> m_TPSpinner;
    std::unique_ptr<SimpleControllerInfo> m_TPPrewet;
    std::unique_ptr<StandaloneControllerInfo> m_Direct;
    std::unique_ptr<SimpleControllerInfo> m_TPDirect;
    CoreData::ConditionPtr m_SprayBar;
    std::shared_ptr<CoreData::Datum<double>> m_PulsesPerKm;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_ActiveState;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Request;
    std::shared_ptr<CoreData::Datum<bool>> m_Cancel;
    std::shared_ptr<CoreData::Datum<bool>> m_Standby;
    std::shared_ptr<CoreData::Datum<bool>> m_SprayBarActive;
    std::shared_ptr<CoreData::Datum<CoreData::MaterialMap>> m_Saved;
    CoreData::MaterialMap m_KeptSaved;
    std::vector<boost::signals2::scoped_connection> m_Links;
    // The last value of each condition the supervisor follows, in the order it connects them.
    std::array<bool, 7> m_ConditionValues{};

    Group m_Groups[3];
    double m_CachedPulsesPerKm = 0.0;
    bool m_Active = false;
    bool m_RunEnded = false;
    bool m_Requested = false;
    bool m_EndPending = false;
    bool m_TimerExpired = false;
    std::int32_t m_RemainingCounts = 0;
    std::uint16_t m_LastCount = 0;
    std::uint16_t m_CountStep = 0;
    timespec m_Accumulators[5] = {};
    Accumulator m_MainSelection = None;
    Accumulator m_TowPlowSelection = None;
    timespec m_IntervalStart{0, 0};
};
