#pragma once

#include "Control/speed/SpeedoController.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/OrderedTimers.h"
#include "support/SpeedSource.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace coredata::test {

// The speedometer controller on the in-process factory and the virtual clock, with
// the catalogue's items and settings chosen per test: metric, 10000 pulses per km,
// no jump start, overspeed at 200 km/h. Samples of the hub counter are written with
// explicit stamps; every write of the cooked and jump-start counts is recorded.
class SpeedoFixture : public ::testing::Test {
protected:
    using Sample = CoreData::Timestamped<int>;

    SpeedoFixture()
    {
        factory.SeedExternalItems();
        Set("Config_AxlePulses_pulses_km", 10000.0);
        Set("Config_JumpStartSpeed_kph", 0.0);
        Set("Config_Overspeed_kph", 200.0);
        cooked->changed = [this](CoreData::Datum<Sample>&, const Sample& s) { cookedWrites.push_back(s); };
        jumpStart->changed = [this](CoreData::Datum<Sample>&, const Sample& s) { jumpStartWrites.push_back(s); };
    }

    ~SpeedoFixture() override { controller.reset(); }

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

    SpeedoController& Make()
    {
        controller = MakeSpeedo(std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}));
        return *controller;
    }

    static timespec Ms(long long milliseconds)
    {
        return timespec{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000};
    }

    static long long Ns(const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

    // A hub counter sample stamped at `ms`.
    void Raw(int count, long long ms)
    {
        rawCounter = count & 0xFFFF;
        raw->Write(Sample{rawCounter, Ms(ms)});
    }

    // The clock moves on by `ms`, then the counter by `pulses`, stamped now.
    void Step(long long ms, int pulses)
    {
        clock.Advance(ms);
        Raw(rawCounter + pulses, clock.NowMilliseconds());
    }

    // A sample `sourceMs` after the last one by its stamp that arrives 100 ms after
    // it: long sample intervals from a source that never falls silent (one silent for
    // longer than the no-pulse time has lost the speed).
    void StepStamp(long long sourceMs, int pulses)
    {
        clock.Advance(100);
        sourceStamp += sourceMs;
        Raw(rawCounter + pulses, sourceStamp);
    }

    // The hub's counter at `kph` every 100 ms for `ms`, then silent; `meanwhile` runs
    // while it still sends.
    void HubFor(double kph, long long ms, const std::function<void()>& meanwhile = [] {})
    {
        SpeedSource hub(clock, SpeedSource::Kind::Pulses, kph, 100, Get<double>("Config_AxlePulses_pulses_km"));
        clock.Advance(ms);
        meanwhile();
    }

    // Every cooked write's step from the one before it (the first from 0).
    std::vector<int> CookedDeltas() const
    {
        std::vector<int> deltas;
        int last = 0;
        for (const auto& s : cookedWrites) {
            deltas.push_back((s.value - last) & 0xFFFF);
            last = s.value;
        }
        return deltas;
    }

    int CookedValue() { return cooked->Read().value; }
    int JumpStartValue() { return jumpStart->Read().value; }

    VirtualClock clock;
    LocalTestFactory factory;
    LogCapture log;
    std::shared_ptr<CoreData::LocalDatum<Sample>> raw = CoreData::LocalFactory::GetDatum<Sample>("SpeedoFeedbackCnts", false);
    std::shared_ptr<CoreData::LocalDatum<Sample>> j1939 = CoreData::LocalFactory::GetDatum<Sample>("J1939_WSpeed", false);
    std::shared_ptr<CoreData::LocalDatum<Sample>> cooked = CoreData::LocalFactory::GetDatum<Sample>("CookedSpeedoCnts", false);
    std::shared_ptr<CoreData::LocalDatum<Sample>> jumpStart =
        CoreData::LocalFactory::GetDatum<Sample>("JumpStartSpeedoCnts", false);
    std::shared_ptr<CoreData::LocalDatum<bool>> moving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::vector<Sample> cookedWrites;
    std::vector<Sample> jumpStartWrites;
    int rawCounter = 0;
    long long sourceStamp = 0;
    std::unique_ptr<SpeedoController> controller;
};

} // namespace coredata::test
