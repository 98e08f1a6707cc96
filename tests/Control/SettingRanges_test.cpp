/*
 * Checks which settings the control app holds within a range, by driving each one below its range
 * and reading the error line that names it. The fixture sets up a spreading truck in the local
 * test factory, starts ControlApp::Impl on the fixture's virtual clock, and lets 2 s pass. RangeOf
 * writes -7 to one item, lets 100 ms pass, restores the old value, lets another 100 ms pass, then
 * cuts the range text out of the LOG_ERR line for that item. The test probes each int32 and double
 * row of the tab-separated catalogue, then the in-process displacements, and compares the names
 * and ranges it found with Held.
 */
#include "Control/ControlAppImpl.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/SpreadingTruck.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <syslog.h>

// Which items the controllers hold within a range: every set point and calibration they
// read, and nothing else. The whole spreading control runs on the virtual clock; each int
// and double item of the catalogue, and each displacement the material supervisor hands
// the controllers, is written -7 in turn (below every range) and the one line that names
// it tells its range.
namespace setting_ranges {

using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;
using coredata::test::VirtualClock;

// RangeOf takes these texts straight from the log line, so each must match the line's wording
// exactly.
const char* const Amount = "0 to 1e+06";
const char* const Gain = "0 or more";
const char* const Positive = "1 or more";

// The items held, with their range.
const std::map<std::string, std::string> Held = {
    {"GranularSet_kg_km", Amount},
    {"PrewetSet_L_Tonne", Amount},
    {"SprayBarSet_L_km", Amount},
    {"DirectSet_L_km", Amount},
    {"DustControlSet_L_m2", Amount},
    {"HerbicideSet_L_ha", Amount},
    {"AugerDisplacement_kg_rev", Amount},
    {"TP_AugerDisplacement_kg_rev", Amount},
    {"PrewetDisplacement_ml_rev", Amount},
    {"TP_PrewetDisplacement_ml_rev", Amount},
    {"DirectDisplacement_ml_rev", Amount},
    {"TP_DirectDisplacement_ml_rev", Amount},
    {"Config_DustControlDisplacement_0_ml_rev", Amount},
    {"Config_HerbicideDisplacement_0_ml_rev", Amount},
    {"Config_AugerClosedLoopGain", Gain},
    {"Config_TP_AugerClosedLoopGain", Gain},
    {"Config_PrewetClosedLoopGain", Gain},
    {"Config_TP_PrewetClosedLoopGain", Gain},
    {"Config_DirectClosedLoopGain", Gain},
    {"Config_TP_DirectClosedLoopGain", Gain},
    {"Config_DustControlClosedLoopGain", Gain},
    {"Config_HerbicideClosedLoopGain", Gain},
    {"Config_SpinnerClosedLoopGain", Gain},
    {"Config_AugerPulsesPerRevolution", Positive},
    {"Config_TP_AugerPulsesPerRevolution", Positive},
    {"Config_PrewetPulsesPerRevolution", Positive},
    {"Config_TP_PrewetPulsesPerRevolution", Positive},
    {"Config_DirectPulsesPerRevolution", Positive},
    {"Config_TP_DirectPulsesPerRevolution", Positive},
    {"Config_DustControlPulsesPerRevolution", Positive},
    {"Config_HerbicidePulsesPerRevolution", Positive},
    {"Config_Spinner1PulsesPerRevolution", Positive},
    {"Config_AugerForwardMaxRPM", Positive},
    {"Config_AugerReverseMaxRPM", Positive},
    {"Config_TP_AugerFwdMaximumRPM", Positive},
    {"Config_PrewetMaxRPM", Positive},
    {"Config_TP_PrewetMaxRPM", Positive},
    {"Config_DirectMaxRPM", Positive},
    {"Config_TP_DirectMaxRPM", Positive},
    {"Config_DustControlMaxRPM", Positive},
    {"Config_HerbicideMaxRPM", Positive},
    {"Config_Spinner1MaxRPM", Positive},
    {"Config_Spinner2MaxRPM", Positive},
};

// The displacements of the material loaded, in-process items.
const char* const LocalDisplacements[] = {"AugerDisplacement_kg_rev",  "TP_AugerDisplacement_kg_rev",
                                          "PrewetDisplacement_ml_rev", "TP_PrewetDisplacement_ml_rev",
                                          "DirectDisplacement_ml_rev", "TP_DirectDisplacement_ml_rev"};

class SettingRanges : public ::testing::Test {
protected:
    SettingRanges()
    {
        coredata::test::SetUpSpreadingTruck(factory);
        // The clock is wrapped in a shared_ptr with a no-op deleter, so the app never deletes the
        // fixture's clock.
        app = std::make_unique<ControlApp::Impl>(
            [this] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
        // Lets the app run for 2 s before the first probe.
        clock.Advance(2000);
    }

    // Stops the app before the clock, factory and log it uses go away.
    ~SettingRanges() override { app.reset(); }

    // Writes -7 to the item, and back; the range of the line that names the item, or
    // "" for none.
    template <typename T>
    std::string RangeOf(const std::string& name, std::shared_ptr<CoreData::Datum<T>> item)
    {
        // Clearing the log first means only lines caused by this item's write are parsed.
        log.Clear();
        const T old = item->Read();
        item->Write(T(-7));
        clock.Advance(100);
        // Restoring the old value keeps later items probed against the truck's own settings.
        item->Write(old);
        clock.Advance(100);
        const std::string start = name + ": -7 is outside ";
        const std::string end = ", held at 0";
        std::string range;
        for (const std::string& text : log.Texts(LOG_ERR))
            if (text.rfind(start, 0) == 0 && text.size() > start.size() + end.size() &&
                text.compare(text.size() - end.size(), end.size(), end) == 0) {
                // A second matching line for the same item fails the test. The last such line is
                // the one returned.
                EXPECT_TRUE(range.empty()) << "a second line: " << text;
                range = text.substr(start.size(), text.size() - start.size() - end.size());
            }
        return range;
    }

    VirtualClock clock;
    LocalTestFactory factory;
    LogCapture log;
    std::unique_ptr<ControlApp::Impl> app;
};

TEST_F(SettingRanges, EverySetPointAndCalibrationAndNothingElseIsHeldWithinItsRange)
{
    std::map<std::string, std::string> held;
    std::ifstream catalogue(std::string(COREDATA_SOURCE_DIR) + "/app/ExternalItems.tsv");
    ASSERT_TRUE(catalogue.is_open());
    std::string line;
    while (std::getline(catalogue, line)) {
        std::istringstream row(line);
        std::string name;
        std::string type;
        std::getline(row, name, '\t');
        std::getline(row, type, '\t');
        std::string range;
        // Rows of any other type are not probed, so their range stays empty and they are left out
        // of held.
        if (type == "int32")
            range = RangeOf(name, factory.Get<int>(name));
        else if (type == "double")
            range = RangeOf(name, factory.Get<double>(name));
        // Only items that logged a line enter held. An item missing from held but listed in Held,
        // or the reverse, shows up in the final comparison.
        if (!range.empty())
            held[name] = range;
    }
    for (const char* name : LocalDisplacements) {
        const std::string range = RangeOf<double>(name, CoreData::LocalFactory::GetDatum<double>(name, false));
        if (!range.empty())
            held[name] = range;
    }
    // The whole map is compared, so both the set of names and each range text must match.
    EXPECT_EQ(held, Held);
}

} // namespace setting_ranges
