#pragma once

#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/TestFlowController.h"
#include "support/VirtualClock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace coredata::test {

// The test controller on the in-process factory and the virtual clock, with the
// vehicle moving: 50 pulses per revolution, 500 RPM (25000 counts per minute at
// full output), gain item 10 (G = 2), set rate 10 (target = 10 x speed counts).
// Every value written to the current percentage is recorded.
class ControllerFixture : public ::testing::Test {
protected:
    ControllerFixture()
    {
        TestFlowController::DeclareItems(factory);
        vehicleMoving->Write(true);
        percentWatch = factory.Get<double>("TestCurrentPercentage");
        percentWatch->changed = [this](CoreData::Datum<double>&, const double& value) { written.push_back(value); };
    }

    TestFlowController& Make()
    {
        speedCounter = 0;
        feedbackCounter = 0;
        controller = std::make_unique<TestFlowController>();
        return *controller;
    }

    // Writes a speed sample: the counter moves on by `counts`, stamped now.
    void Speed(int counts)
    {
        speedCounter += counts;
        controller->speed->Write(Sample(speedCounter));
    }

    void Feedback(int counts)
    {
        feedbackCounter += counts;
        controller->feedback->Write(Sample(feedbackCounter));
    }

    CoreData::Timestamped<int> Sample(int counter)
    {
        CoreData::Timestamped<int> sample;
        sample.value = counter & 0xFFFF;
        sample.stamp = clock.Now();
        return sample;
    }

    static timespec Ms(long milliseconds) { return timespec{milliseconds / 1000, (milliseconds % 1000) * 1000000}; }

    static CoreData::Timestamped<int> Delta(int counts, long milliseconds)
    {
        CoreData::Timestamped<int> sample;
        sample.value = counts;
        sample.stamp = Ms(milliseconds);
        return sample;
    }

    double Percent() { return percentWatch->Read(); }

    bool AllWrittenFinite() const
    {
        for (double value : written)
            if (!std::isfinite(value))
                return false;
        return true;
    }

    LocalTestFactory factory;
    VirtualClock clock;
    std::shared_ptr<CoreData::Datum<bool>> vehicleMoving = CoreData::LocalFactory::GetDatum<bool>("VehicleMoving", false);
    std::shared_ptr<CoreData::Datum<double>> percentWatch;
    std::vector<double> written;
    std::unique_ptr<TestFlowController> controller;
    int speedCounter = 0;
    int feedbackCounter = 0;
};

} // namespace coredata::test
