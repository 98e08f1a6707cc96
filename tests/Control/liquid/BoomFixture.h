/*
 * Shared setup for the dust-control and herbicide boom controllers, parameterised by a BoomKind
 * that holds each kind's item names, units and data-logging fields. BoomFixture writes one
 * configuration under the kind's item names and builds a controller of either kind. BoomTest runs
 * once per kind. It looks up the kind's feedback, output, chain and percentage items and
 * configures them in its constructor. Make must run before Report, which needs a controller.
 * Feedback keeps a running counter, so tests pass pulse deltas.
 */
#pragma once

#include "Control/liquid/DustControlController.h"
#include "Control/liquid/HerbicideController.h"
#include "LiquidFixture.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace coredata::test {

// What tells the dust-control and the herbicide controller apart in a test.
struct BoomKind {
    const char* name;
    const char* item; // the prefix of most of its items: "DustControl", "Herbicide"
    const char* debugFlag;
    const char* unloadState;
    const char* chainOut;
    const char* unit;      // of the set and the measured rate: "L_m2", "L_ha"
    // A hectare is 10000 m², so 1 L/m² is 10000 L/ha. That gives 10000.0 for herbicide and 1.0 for
    // dust.
    double unitsPerLitreM2; // a rate of 1 L/m² in that unit
    const char* rowPrefix;
    const char* className;   // in the control-state messages
    const char* modeName;    // in the mode message
    // These member pointers pick out this kind's distance, mode usage and unload-time deltas in a
    // logging record. A test can then read either controller's totals as record.*kind.distance.
    CoreData::DataLoggingFeedbackTotals CoreData::DataLoggingSystemState::*distance;
    CoreData::DataLoggingModeTotals CoreData::DataLoggingSystemState::*usage;
    timespec CoreData::DataLoggingSystemState::*unloadTime;
    // This flag picks which controller MakeBoom builds.
    bool herbicide;

    // "<item><suffix>"; with a prefix "<prefix><item><suffix>".
    std::string Item(const std::string& suffix, const std::string& prefix = "") const
    {
        // For example, DustKind.Item("MaxRPM", "Config_") gives "Config_DustControlMaxRPM".
        return prefix + item + suffix;
    }
};

inline const BoomKind DustKind{"Dust",
                               "DustControl",
                               "DustDebugFlag",
                               "DustUnloadState",
                               "DustFeedbackChainOut",
                               "L_m2",
                               1.0,
                               "Dust Control: ",
                               "DustControlController",
                               "Dust Control",
                               &CoreData::DataLoggingSystemState::delta_dust_control_feedback,
                               &CoreData::DataLoggingSystemState::delta_dust_control_modes,
                               &CoreData::DataLoggingSystemState::delta_dust_control_unload_time_ts,
                               false};

inline const BoomKind HerbicideKind{"Herbicide",
                                    "Herbicide",
                                    "HerbDebugFlag",
                                    "HerbicideUnloadState",
                                    "HerbicideFeedbackChainOut",
                                    "L_ha",
                                    10000.0,
                                    "Herbicide: ",
                                    "HerbicideController",
                                    "Herbicide",
                                    &CoreData::DataLoggingSystemState::delta_herbicide_feedback,
                                    &CoreData::DataLoggingSystemState::delta_herbicide_modes,
                                    &CoreData::DataLoggingSystemState::delta_herbicide_unload_time_ts,
                                    true};

// gtest prints the parameter by this name in failure messages.
inline std::ostream& operator<<(std::ostream& out, const BoomKind& kind) { return out << kind.name; }

// The liquid fixture with the two boom liquids: S 1000 pulses per km, 100 pulses
// and 1000 ml per revolution, 600 RPM at full duty (1000 counts a second), three
// sections of 100 cm all selected, the function enabled.
class BoomFixture : public LiquidFixture {
protected:
    ~BoomFixture() override
    {
        // The explicit order destroys dust before herbicide, and both before LiquidFixture's
        // destructor runs.
        dust.reset();
        herbicide.reset();
    }

    void Configure(const BoomKind& kind)
    {
        Set<double>("SpeedoPulsePerDist", 1000.0);
        Set<int>(kind.Item("PulsesPerRevolution", "Config_"), 100);
        Set<double>(kind.Item("Displacement_0_ml_rev", "Config_"), 1000.0);
        Set<int>(kind.Item("MaxRPM", "Config_"), 600);
        // The enable flags use the XMLConfig_ prefix, the sizes use Config_, and the lane-active
        // items take no prefix.
        Set<bool>(kind.Item("Enabled", "XMLConfig_"), true);
        Set<bool>(kind.Item("MultiLaneEnabled", "XMLConfig_"), true);
        for (const char* lane : {"Left", "Center", "Right"}) {
            Set<double>(kind.Item(std::string(lane) + "BoomWidth_cm", "Config_"), 100.0);
            Set<bool>(kind.Item(std::string(lane) + "LaneActive"), true);
        }
    }

    BoomLiquidController& MakeBoom(const BoomKind& kind)
    {
        if (kind.herbicide) {
            // The previous controller of this kind is destroyed before the new one is built, so at
            // most one of each kind exists.
            herbicide.reset();
            herbicide = coredata::test::MakeLiquid<HerbicideController>(0, LiquidFlow::OutputIntervalMs,
                                                                        LiquidFlow::SecondIntervalMs, TimeProvider());
            return *herbicide;
        }
        dust.reset();
        dust = coredata::test::MakeLiquid<DustControlController>(0, LiquidFlow::OutputIntervalMs,
                                                                 LiquidFlow::SecondIntervalMs, TimeProvider());
        return *dust;
    }

    std::unique_ptr<DustControlController> dust;
    std::unique_ptr<HerbicideController> herbicide;
};

// One controller of the kind under test, its feedback counter taken as the
// reference by a first sample at 0.
class BoomTest : public BoomFixture, public ::testing::WithParamInterface<BoomKind> {
protected:
    BoomTest()
        : kind(GetParam()),
          feedback(Local<Sample>(kind.Item("FeedbackCounts"))),
          outputDC(Local<int>(kind.Item("OutputDC"))),
          chainIn(Local<int>(kind.Item("ChainIn"))),
          percent(Local<double>(kind.Item("CurrentPercentage")))
    {
        // The configuration is in place before any controller is made.
        Configure(kind);
    }

    BoomLiquidController& Make()
    {
        BoomLiquidController& controller = MakeBoom(kind);
        Feedback(0);
        return controller;
    }

    void Feedback(int counts)
    {
        // Counts accumulate, so Feedback(1000) called twice writes 1000 and then 2000.
        feedbackCounter += counts;
        feedback->Write(Stamped(feedbackCounter));
    }

    void State(int state) { Set<int>(kind.Item("ControlState"), state); }

    // Left, centre, right.
    std::vector<bool> Lanes()
    {
        std::vector<bool> lanes;
        // The lanes are read in this order, so the vector is left, centre, right.
        for (const char* lane : {"LeftLow", "CenterLow", "RightLow"})
            lanes.push_back(Local<bool>(kind.Item(lane))->Read());
        return lanes;
    }

    CoreData::DataLoggingSystemState Report()
    {
        CoreData::DataLoggingSystemState record;
        (dust ? static_cast<IDataLogger&>(*dust) : static_cast<IDataLogger&>(*herbicide)).FillRecord(record);
        return record;
    }

    const BoomKind kind;
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback;
    std::shared_ptr<CoreData::LocalDatum<int>> outputDC;
    std::shared_ptr<CoreData::LocalDatum<int>> chainIn;
    std::shared_ptr<CoreData::LocalDatum<double>> percent;
    // This is the running total that Feedback writes, starting from the 0 that Make writes.
    int feedbackCounter = 0;
};

} // namespace coredata::test
