#pragma once

#include "Control/liquid/DirectController.h"
#include "Control/liquid/PrewetController.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/OrderedTimers.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace coredata::test {

// The liquid controllers on the in-process factory seeded with the item catalogue,
// the virtual clock (for the timers and as the time provider) and a private
// COREDATA_ROOT holding "root/" for the diagnostic logs. The spreading system is
// active and the vehicle is moving. The clock is an hour of uptime on when the test
// begins (no module frame is stamped 0: that stamp is no frame's).
//
// The auger's items that the prewet follows ("GranularSet_kg_km", "AugerMode",
// "AugerOnState", ...) come from the catalogue as well; Set writes any store item.
class LiquidFixture : public ::testing::Test {
public:
    // The uptime the clock starts from.
    static constexpr std::int64_t UptimeMs = 3600000;

protected:
    using Sample = CoreData::Timestamped<int>;

    LiquidFixture()
    {
        clock.Advance(UptimeMs);
        const char* previous = std::getenv("COREDATA_ROOT");
        if (previous != nullptr)
            previousRoot = previous;
        setenv("COREDATA_ROOT", root.Path().c_str(), 1);
        ::mkdir((root.Path() + "/root").c_str(), 0755);
        factory.SeedExternalItems();
        Set<bool>("SystemActive", true);
        vehicleMoving->Write(true);
    }

    ~LiquidFixture() override
    {
        prewet.reset();
        direct.reset();
        if (previousRoot.empty())
            unsetenv("COREDATA_ROOT");
        else
            setenv("COREDATA_ROOT", previousRoot.c_str(), 1);
    }

    template <typename T>
    void Set(const std::string& name, T value)
    {
        factory.Get<T>(name)->Write(value);
    }

    template <typename T>
    T Read(const std::string& name)
    {
        return factory.Get<T>(name)->Read();
    }

    template <typename T>
    std::shared_ptr<CoreData::LocalDatum<T>> Local(const std::string& name)
    {
        return CoreData::LocalFactory::GetDatum<T>(name, false);
    }

    std::shared_ptr<ITimeProvider> TimeProvider()
    {
        return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {});
    }

    PrewetController& MakePrewet(int index = 0)
    {
        prewet = coredata::test::MakeLiquid<PrewetController>(index, LiquidFlow::OutputIntervalMs,
                                                              LiquidFlow::SecondIntervalMs, TimeProvider());
        return *prewet;
    }

    DirectController& MakeDirect(int index = 0)
    {
        direct = coredata::test::MakeLiquid<DirectController>(index, LiquidFlow::OutputIntervalMs,
                                                              LiquidFlow::SecondIntervalMs, TimeProvider());
        return *direct;
    }

    Sample Stamped(int counter)
    {
        Sample sample;
        sample.value = counter & 0xFFFF;
        sample.stamp = clock.Now();
        return sample;
    }

    // The speedometer's two counters move on by `counts`, stamped now: the cooked
    // one first, as the speedometer writes them.
    void Speed(int counts)
    {
        speedCounter += counts;
        cooked->Write(Stamped(speedCounter));
        jumpStart->Write(Stamped(speedCounter));
    }

    // Sets both counters to an absolute value without moving the clock.
    void SpeedCounterAt(int counter)
    {
        speedCounter = counter;
        cooked->Write(Stamped(counter));
        jumpStart->Write(Stamped(counter));
    }

    static timespec Ms(long milliseconds) { return timespec{milliseconds / 1000, (milliseconds % 1000) * 1000000}; }

    TempDir root;
    std::string previousRoot;
    LocalTestFactory factory;
    VirtualClock clock;
    LogCapture log;
    std::shared_ptr<CoreData::LocalDatum<bool>> vehicleMoving = Local<bool>("VehicleMoving");
    std::shared_ptr<CoreData::LocalDatum<Sample>> jumpStart = Local<Sample>("JumpStartSpeedoCnts");
    std::shared_ptr<CoreData::LocalDatum<Sample>> cooked = Local<Sample>("CookedSpeedoCnts");
    int speedCounter = 0;
    std::unique_ptr<PrewetController> prewet;
    std::unique_ptr<DirectController> direct;
};

} // namespace coredata::test
