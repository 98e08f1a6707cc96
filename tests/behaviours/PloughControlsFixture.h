#pragma once

#include "BehaviourFixture.h"

#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/RunList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "CoreData/ITimer.h"
#include "CoreData/TimerFactory.h"

#include <memory>
#include <string>

namespace coredata::test {

// The behaviours' world for floats, auto-recalls and switches: a new run of the
// program (empty time registries, display lists started afresh) on a store whose
// system is available ("IOEnable" on).
class PloughControlsFixture : public BehaviourFixture {
protected:
    explicit PloughControlsFixture(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Off) : BehaviourFixture(echo)
    {
        RunList::StartNewRun();
        m_Recalls = std::make_shared<TimedBehaviorUpdater<AutoRecall>>();
        m_Floats = std::make_shared<TimedBehaviorUpdater<Float>>();
        Write<bool>("IOEnable", true);
    }

    // A timer as the configuration makes one for a float or an auto-recall.
    static std::shared_ptr<CoreData::ITimer> NewTimer() { return CoreData::TimerFactory::Make(0, false); }

    std::shared_ptr<Float> MakeFloat(int type, const std::string& owner)
    {
        return std::make_shared<Float>(type, owner, NewTimer());
    }

    std::shared_ptr<AutoRecall> MakeAutoRecall(const std::string& name, int seconds)
    {
        auto recall = std::make_shared<AutoRecall>(name, NewTimer());
        recall->SetTime(seconds);
        return recall;
    }

    // The registries of the adjustable times, as the start-up makes them.
    std::shared_ptr<TimedBehaviorUpdater<AutoRecall>> m_Recalls;
    std::shared_ptr<TimedBehaviorUpdater<Float>> m_Floats;
};

} // namespace coredata::test
