/*
 * Checks that the shutdown supervisor built by the control application switches every spreading
 * function off when SystemActive is written false, in a fixed order, and touches nothing when it
 * is written true. Build seeds the external items, builds the application around the fixture's
 * virtual clock, and hooks a changed callback on one output per function and on the published
 * speed, so every write appends that item's name to `written`. Running then drives all of them to
 * non-zero values and clears `written`, so each later comparison with Outputs sees only the
 * supervisor's own writes.
 */
#include "Control/ControlAppImpl.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::VirtualClock;

// One output of each function the supervisor switches off, in the order it calls
// them; the speedometer's published speed stands for its reset.
const std::vector<std::string> Outputs = {
    "AugerForwardOutputDC", "TP_AugerForwardOutputDC", "PrewetOutputDC",      "TP_PrewetOutputDC",
    "Spinner1OutputDC",     "TP_Spinner1OutputDC",     "Speed_KPH",           "AntiIceOutputDC",
    "TP_DirectOutputDC",    "DustControlOutputDC",     "HerbicideOutputDC",
};
// The speed is a double item, unlike the int outputs, so Build and Running single it out by
// comparing names.
const char* const Speed = "Speed_KPH";

// The real controllers as the control application builds them. The test drives
// every watched output to a running value, then records each write to them.
class ShutdownSupervisorTest : public ::testing::Test {
protected:
    void Build(bool systemActive)
    {
        // SystemActive is written before the application exists, so this is the value the
        // supervisor finds at construction; the last test relies on that value not being acted on.
        factory.SeedExternalItems();
        systemActiveItem = factory.Get<bool>("SystemActive");
        systemActiveItem->Write(systemActive);
        // The no-op deleter keeps the returned shared_ptr from deleting the fixture's own clock,
        // which lives as long as the test.
        app = std::make_unique<ControlApp::Impl>([this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        for (const std::string& name : Outputs) {
            if (name == Speed) {
                speed = factory.Get<double>(name);
                // Callbacks record names, not values, so comparing `written` with Outputs checks
                // both that each function was reached and the order of the calls.
                speed->changed = [this](CoreData::Datum<double>&, const double&) { written.push_back(Speed); };
            } else {
                auto output = CoreData::LocalFactory::GetDatum<int>(name, false);
                output->changed = [this, name](CoreData::Datum<int>&, const int&) { written.push_back(name); };
                outputs.push_back(output);
            }
        }
    }

    // Every watched output to a non-zero value; forgets the writes so far.
    void Running()
    {
        for (const auto& output : outputs)
            output->Write(40);
        // A non-zero speed lets AllOff tell whether the speedometer was reset to 0.0.
        speed->Write(32.5);
        written.clear();
    }

    // True only when every int output reads 0 and the speed reads exactly 0.0; one running output
    // makes it false.
    bool AllOff()
    {
        for (const auto& output : outputs)
            if (output->Read() != 0)
                return false;
        return speed->Read() == 0.0;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    std::shared_ptr<CoreData::Datum<bool>> systemActiveItem;
    std::unique_ptr<ControlApp::Impl> app;
    std::vector<std::shared_ptr<CoreData::LocalDatum<int>>> outputs;
    std::shared_ptr<CoreData::Datum<double>> speed;
    std::vector<std::string> written;
};

TEST_F(ShutdownSupervisorTest, InactiveSwitchesEveryFunctionOffInOrderEachTime)
{
    Build(true);
    Running();
    systemActiveItem->Write(false);
    EXPECT_EQ(written, Outputs);
    EXPECT_TRUE(AllOff());

    Running();
    // The second false repeats the value already held; the expectation requires the supervisor to
    // act on every write of false, not only on a change.
    systemActiveItem->Write(false);
    EXPECT_EQ(written, Outputs) << "a repeated false switches off again";
    EXPECT_TRUE(AllOff());
}

TEST_F(ShutdownSupervisorTest, ActiveSwitchesNothing)
{
    Build(false);
    Running();
    systemActiveItem->Write(true);
    EXPECT_TRUE(written.empty());
    // Writing true must leave the 40s and 32.5 from Running in place.
    EXPECT_FALSE(AllOff());
}

TEST_F(ShutdownSupervisorTest, InactiveAtStartActsOnlyOnTheNextChange)
{
    Build(false);
    Running();
    {
        // A second supervisor over the same controllers is built while SystemActive is already
        // false and must write nothing; it goes out of scope before the write below, and the
        // single run of Outputs expected there shows one supervisor answering.
        ShutdownSupervisor another(app->auger, app->towPlowAuger, app->prewet, app->towPlowPrewet, app->spinner,
                                   app->towPlowSpinner, app->speedo, app->direct, app->towPlowDirect,
                                   app->dustControl, app->herbicide, app->outputs);
        EXPECT_TRUE(written.empty()) << "the value found at construction is not acted on";
    }
    systemActiveItem->Write(false);
    EXPECT_EQ(written, Outputs);
}

} // namespace
