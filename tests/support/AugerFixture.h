#pragma once

#include "Control/granular/AugerController.h"
#include "Control/speed/SpeedoController.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/OrderedTimers.h"
#include "support/PlantModel.h"
#include "support/SpeedSource.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <memory>
#include <string>

namespace coredata::test {

// The auger controller on the in-process factory and the virtual clock. The store
// holds the item catalogue, which has every item the auger, its low-material watch
// and auxiliary power only get; on top of it the auger is set up as a test truck:
//
//   3600 speed pulses per km, 0.5 kg per revolution, 50 pulses per revolution,
//   500 RPM forward and reverse (25000 counts per minute), 200 kg/km, gain item 10,
//   granular and reverse enabled, closed loop, low-material action 1, the
//   spreading system active.
//
// Speed reaches the auger the truck's way: a SpeedSource feeds the speedometer
// controller (StartSpeedo), which writes "CookedSpeedoCnts" and
// "JumpStartSpeedoCnts"; or a test writes both itself (SpeedCounts). The feedback
// comes from a PlantModel on the auger's duty (AttachPlant) or at a fixed count rate
// (AttachFixedPlant), sampled every 100 ms, or is written by the test (Feedback).
// The auger's timers run on the virtual clock, an hour of uptime on when the test
// begins (no module frame is stamped 0: that stamp is no frame's); the test holds them
// to look at.
class AugerFixture : public ::testing::Test {
protected:
    using Sample = CoreData::Timestamped<int>;
    static constexpr std::int64_t UptimeMs = 3600000;

    AugerFixture()
    {
        clock.Advance(UptimeMs);
        factory.SeedExternalItems();
        Set("SystemActive", true);
        Set("SpeedoPulsePerDist", 3600.0);
        Set("Config_AxlePulses_pulses_km", 3600.0);
        Set("Config_JumpStartSpeed_kph", 0.0);
        Set("Config_AugerPulsesPerRevolution", 50);
        Set("Config_AugerForwardMaxRPM", 500);
        Set("Config_AugerReverseMaxRPM", 500);
        Set("Config_AugerClosedLoopGain", 10);
        Set("GranularSet_kg_km", 200.0);
        Set("XMLConfig_GranularEnabled", true);
        Set("XMLConfig_AugerReverseEnabled", true);
        Set("LowMaterialAction", 1);
        displacement->Write(0.5);
    }

    ~AugerFixture() override
    {
        plantTimer.reset();
        plant.reset();
        truck.reset();
        speedo.reset();
        auger.reset();
    }

    template <typename T>
    void Set(const std::string& name, const T& value)
    {
        factory.Get<T>(name)->Write(value);
    }

    template <typename T>
    T Get(const std::string& name)
    {
        return factory.Get<T>(name)->Read();
    }

    AugerController& Make(int index = 0)
    {
        refreshTimer = CoreData::TimerFactory::Make(500, true);
        secondTimer = CoreData::TimerFactory::Make(1000, true);
        errorTimer1 = CoreData::TimerFactory::Make(0, false);
        errorTimer2 = CoreData::TimerFactory::Make(0, false);
        lowSetTimer = CoreData::TimerFactory::Make(5000, false);
        lowClearTimer = CoreData::TimerFactory::Make(60000, false);
        directionTimer = CoreData::TimerFactory::Make(AugerController::DirectionPauseMs, true);
        // The one-shot timers start when their owner switches them on.
        for (const auto& timer : {errorTimer1, errorTimer2, lowSetTimer, lowClearTimer})
            timer->SetEnabled(false);
        auger = std::make_unique<AugerController>(index, refreshTimer, secondTimer, errorTimer1, errorTimer2,
                                                  lowSetTimer, lowClearTimer, directionTimer, ClockHandle());
        return *auger;
    }

    // The speedometer controller, fed by a truck at `kph` with a sample every
    // `periodMs` (J1939 wheel speed or hub pulses at 3600 per km).
    void StartSpeedo(SpeedSource::Kind kind, double kph, int periodMs)
    {
        if (kind == SpeedSource::Kind::J1939)
            factory.Declare<int>("Config_SpdType", static_cast<int>(SpeedometerType_J1939));
        speedo = MakeSpeedo(ClockHandle());
        truck = std::make_unique<SpeedSource>(clock, kind, kph, periodMs, 3600.0);
    }

    // A plant on the auger's percentage: `gain` x duty % of 25000 counts per minute.
    void AttachPlant(double gain, int periodMs = 100)
    {
        plant = std::make_unique<PlantModel>(clock, CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false),
                                             feedback, 25000.0, gain);
        SamplePlantEvery(periodMs);
    }

    // A plant turning out `countsPerSecond` whatever the duty.
    void AttachFixedPlant(double countsPerSecond, int periodMs = 100)
    {
        auto fullDuty = std::make_shared<CoreData::DiscreteDatum<double>>();
        fullDuty->Write(100.0);
        plant = std::make_unique<PlantModel>(clock, fullDuty, feedback, countsPerSecond * 60.0, 1.0);
        SamplePlantEvery(periodMs);
    }

    // Both speed items moved on by `counts`, stamped now, cooked first as the
    // speedometer writes them.
    void SpeedCounts(int counts)
    {
        speedCounter = (speedCounter + counts) & 0xFFFF;
        const Sample sample{speedCounter, clock.Now()};
        cooked->Write(sample);
        jumpStart->Write(sample);
    }

    void Feedback(int counts)
    {
        feedbackCounter = (feedbackCounter + counts) & 0xFFFF;
        feedback->Write(Sample{feedbackCounter, clock.Now()});
    }

    void State(int state) { Set("AugerControlState", state); }
    int Forward() { return forwardOutput->Read(); }
    int Reverse() { return reverseOutput->Read(); }
    double Percent() { return percentage->Read(); }

    std::shared_ptr<ITimeProvider> ClockHandle() { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); }

    VirtualClock clock;
    LocalTestFactory factory;
    LogCapture log;
    std::shared_ptr<CoreData::LocalDatum<double>> displacement =
        CoreData::LocalFactory::GetDatum<double>("AugerDisplacement_kg_rev", false);
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback =
        CoreData::LocalFactory::GetDatum<Sample>("AugerFeedbackCounts", false);
    std::shared_ptr<CoreData::LocalDatum<Sample>> cooked = CoreData::LocalFactory::GetDatum<Sample>("CookedSpeedoCnts", false);
    std::shared_ptr<CoreData::LocalDatum<Sample>> jumpStart =
        CoreData::LocalFactory::GetDatum<Sample>("JumpStartSpeedoCnts", false);
    std::shared_ptr<CoreData::LocalDatum<bool>> moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::shared_ptr<CoreData::LocalDatum<int>> forwardOutput =
        CoreData::LocalFactory::GetDatum<int>("AugerForwardOutputDC", false);
    std::shared_ptr<CoreData::LocalDatum<int>> reverseOutput =
        CoreData::LocalFactory::GetDatum<int>("AugerReverseOutputDC", false);
    std::shared_ptr<CoreData::LocalDatum<double>> percentage =
        CoreData::LocalFactory::GetDatum<double>("AugerCurrentPercentage", false);
    std::shared_ptr<CoreData::LocalDatum<bool>> lowMaterialSensor =
        CoreData::LocalFactory::GetDatum<bool>("LowMaterialSensor", false);

    std::shared_ptr<CoreData::ITimer> refreshTimer, secondTimer, errorTimer1, errorTimer2, lowSetTimer, lowClearTimer,
        directionTimer;
    std::unique_ptr<AugerController> auger;
    std::unique_ptr<SpeedoController> speedo;
    std::unique_ptr<SpeedSource> truck;
    std::unique_ptr<PlantModel> plant;
    std::shared_ptr<CoreData::ITimer> plantTimer;
    int speedCounter = 0;
    int feedbackCounter = 0;

private:
    void SamplePlantEvery(int periodMs)
    {
        plantTimer = CoreData::TimerFactory::Make(periodMs, true);
        plantTimer->handler = [this](CoreData::ITimer&) { plant->Sample(); };
    }
};

} // namespace coredata::test
