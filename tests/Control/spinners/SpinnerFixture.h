#pragma once

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/SpinnerRig.h"
#include "support/VirtualClock.h"

#include "CoreData/LocalFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace coredata::test {

// The spinner and cross-auger controllers on the in-process factory and the virtual
// clock, with the system active, granular spreading on and the vehicle moving.
// Tests choose the parents of the outputs, then make the controllers they need.
class SpinnerFixture : public ::testing::Test {
protected:
    using Sample = CoreData::Timestamped<int>;

    SpinnerFixture()
    {
        SpinnerRig::DeclareItems(factory);
        Set("SystemActive", true);
        Set("XMLConfig_GranularEnabled", true);
        Set("GranularOn", true);
        moving->Write(true);
    }

    ~SpinnerFixture() override
    {
        main.reset();
        tow.reset();
        cross.reset();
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

    template <typename T>
    std::shared_ptr<CoreData::LocalDatum<T>> Local(const std::string& name)
    {
        return CoreData::LocalFactory::GetDatum<T>(name, false);
    }

    // "XMLConfig_<kind><n>Parent" for n = 1 to 4.
    void Parents(const std::string& kind, const std::vector<int>& parents)
    {
        for (std::size_t i = 0; i < parents.size(); ++i)
            Set("XMLConfig_" + kind + std::to_string(i + 1) + "Parent", parents[i]);
    }

    // The four local output duties "<prefix><n>OutputDC".
    std::vector<int> Outputs(const std::string& prefix)
    {
        std::vector<int> duties;
        for (int n = 1; n <= 4; ++n)
            duties.push_back(Local<int>(prefix + std::to_string(n) + "OutputDC")->Read());
        return duties;
    }

    std::vector<int> SpinnerOutputs() { return Outputs("Spinner"); }
    std::vector<int> CrossOutputs() { return Outputs("CrossAuger"); }

    double Percent(const std::string& name = "SpinnerCurrentPercentage") { return Local<double>(name)->Read(); }

    // A speed sample 100 ms after the last, as the speedometer writes it.
    void SpeedSample()
    {
        clock.Advance(100);
        speedCounter = (speedCounter + 4) & 0xFFFF;
        speed->Write(Sample{speedCounter, clock.Now()});
    }

    // The spinner feedback counter moves on by `counts` after `ms`, stamped then.
    void Feedback(int counts, long ms)
    {
        clock.Advance(ms);
        feedbackCounter = (feedbackCounter + counts) & 0xFFFF;
        feedback->Write(Sample{feedbackCounter, clock.Now()});
    }

    std::size_t ErrorLines(const std::string& text) const
    {
        std::size_t count = 0;
        for (const auto& line : log.Texts(LOG_ERR))
            count += line == text ? 1 : 0;
        return count;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    LogCapture log;
    std::shared_ptr<CoreData::LocalDatum<bool>> moving = Local<bool>("VehicleMoving");
    std::shared_ptr<CoreData::LocalDatum<Sample>> speed = Local<Sample>("CookedSpeedoCnts");
    std::shared_ptr<CoreData::LocalDatum<Sample>> feedback = Local<Sample>("SpinnerFeedbackCounts");
    int speedCounter = 0;
    int feedbackCounter = 0;
    std::unique_ptr<SpinnerController> main;
    std::unique_ptr<SpinnerController> tow;
    std::unique_ptr<CrossAugerController> cross;
};

} // namespace coredata::test
