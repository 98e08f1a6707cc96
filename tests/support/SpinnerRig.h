#pragma once

#include "Control/spinners/CrossAugerController.h"
#include "Control/spinners/SpinnerController.h"

#include "support/LocalTestFactory.h"

#include "CoreData/TimerFactory.h"

#include <memory>
#include <string>
#include <utility>

namespace coredata::test {

// The spinner and cross-auger controllers on the in-process factory, with the items
// they need: the item catalogue, and the items of the parent conditions that their
// own programs declare. The auger's items come from the auger controller on a truck:
// "AugerCurrentPercentage" is in-process and needs nothing, "AugerMode" and
// "AugerOnState" are in the catalogue. Timers come from TimerFactory, so a
// VirtualClock made first drives them.
//
//   LocalTestFactory factory;
//   SpinnerRig::DeclareItems(factory);
//   auto main = SpinnerRig::MakeSpinner(0);
struct SpinnerRig {
    static void DeclareItems(LocalTestFactory& factory)
    {
        factory.SeedExternalItems();
        for (const char* name : {"GranularOn", "XMLConfig_GranularEnabled", "AugerReverse", "AugerClearJamRequest",
                                 "Config_SpinnerReverseEnabled", "SpinnerReverse", "XMLConfig_DirectEnabled", "DirectOn"})
            factory.Declare<bool>(name, false);
        for (const char* name : {"Config_CalibUnloadSpinner", "Config_CalibUnloadAuger", "Config_CalibUnloadCross"})
            factory.Declare<int>(name, 0);
    }

    static std::unique_ptr<SpinnerController> MakeSpinner(int index)
    {
        using CoreData::TimerFactory;
        // One statement a timer, in the control program's order (see OrderedTimers.h).
        auto display = TimerFactory::Make(SpinnerController::DisplayIntervalMs, true);
        auto runOn = TimerFactory::Make(SpinnerController::RunOnMs, false);
        auto error1 = TimerFactory::Make(0, false);
        auto error2 = TimerFactory::Make(0, false);
        return std::make_unique<SpinnerController>(index, std::move(display), std::move(runOn), std::move(error1),
                                                   std::move(error2));
    }

    static std::unique_ptr<CrossAugerController> MakeCrossAuger()
    {
        using CoreData::TimerFactory;
        auto error1 = TimerFactory::Make(0, false);
        auto error2 = TimerFactory::Make(0, false);
        auto display = TimerFactory::Make(CrossAugerController::DisplayIntervalMs, true);
        auto pause = TimerFactory::Make(CrossAugerController::PauseMs, false);
        return std::make_unique<CrossAugerController>(std::move(error1), std::move(error2), std::move(display),
                                                      std::move(pause));
    }
};

} // namespace coredata::test
