#include "Control/ControlApp.h"
#include "Control/supervision/BlastSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/MaterialMap.h"
#include "app/ExternalItems.h"
#include "persistence/ConfigurationDatabase.h"
#include "persistence/Sqlite3Database.h"
#include "support/CatalogueStore.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/SpeedSource.h"
#include "support/SpreadingTruck.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <syslog.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace {

using coredata::test::LocalTestFactory;

// The truck as its store starts it: 3600 speed pulses per km, 0.5 kg per auger
// revolution, the operator's 200 kg/km in open loop (the auger's duty follows the
// rate), a blast of 300 kg/km; the auger on and spreading, the direct liquid
// configured. The rows that are never written (control states, on-items, the
// configuration) hold what each start finds.
const char* const TruckRows = R"(
UPDATE sysvar SET value = '3600.0' WHERE id = 'Config_AxlePulses_pulses_km';
UPDATE sysvar SET value = '0.5' WHERE id = 'Config_GranularDisplacement_0_kg_rev';
UPDATE sysvar SET value = '200.0' WHERE id = 'GranularSet_kg_km';
UPDATE sysvar SET value = '1' WHERE id = 'Config_AugerLoopMode';
UPDATE sysvar SET value = '300.0' WHERE id = 'Config_GranularBlastRate_0_kg_km';
UPDATE sysvar SET value = '5' WHERE id = 'Config_AugerBlastTime_s';
UPDATE sysvar SET value = '1' WHERE id = 'AugerControlState';
UPDATE sysvar SET value = '1' WHERE id = 'GranularOn';
UPDATE sysvar SET value = '1' WHERE id = 'XMLConfig_GranularEnabled';
UPDATE sysvar SET value = '1' WHERE id = 'XMLConfig_DirectEnabled';
UPDATE sysvar SET value = '1' WHERE id = 'SystemActive';
)";

enum class End {
    // Every program at once: the next start takes every item from its row.
    PowerCut,
    // The control program alone (kill -9): the data store outlives it.
    Kill,
};

// What the operator had before the blast, and what the next start gives back: the
// value that runs as the operator's did, said in the warning.
struct OperatorsValue {
    const char* name;
    End end;
    const char* item;
    double value;
    double givenBack;
    const char* said; // in the warning of the next start
    // The error a controller logs at every step while it has the value.
    const char* error = nullptr;
};
void PrintTo(const OperatorsValue& c, std::ostream* os) { *os << c.name; }

// The whole control program on the persistence daemon's store, in process: a power cut
// ends both, and the next start reads the rows as the run left them.
class BlastPowerCut : public ::testing::TestWithParam<OperatorsValue> {
protected:
    BlastPowerCut()
    {
        if (const char* root = std::getenv("COREDATA_ROOT"))
            m_PreviousRoot = root;
        setenv("COREDATA_ROOT", m_Dir.Path().c_str(), 1);
        std::filesystem::create_directories(m_Dir.File("8350/etc"));
        coredata::test::CatalogueStore::WriteStore(Store(), ExternalItems::Catalogue(), TruckRows);
    }
    ~BlastPowerCut() override
    {
        Stop(End::PowerCut);
        if (m_PreviousRoot)
            setenv("COREDATA_ROOT", m_PreviousRoot->c_str(), 1);
        else
            unsetenv("COREDATA_ROOT");
    }

    std::string Store() const { return m_Dir.File("8350/etc/config.db"); }

    // The data store with the persistence daemon over the store (unless they run),
    // then the control program, the truck driving at 36 km/h.
    void Start()
    {
        if (!m_Factory) {
            CoreData::LocalFactory::ResetAll();
            m_Factory = std::make_unique<LocalTestFactory>();
            m_Database = std::make_unique<ConfigurationDatabase>(
                std::make_shared<CoreData::Database::Sqlite3Database>(Store(), true));
            m_Factory->SeedExternalItems();
        }
        m_App = std::make_unique<ControlApp>([this] { return std::shared_ptr<ITimeProvider>(&m_Clock, [](ITimeProvider*) {}); });
        m_Truck = std::make_unique<coredata::test::SpeedSource>(m_Clock, coredata::test::SpeedSource::Kind::Pulses, 36.0,
                                                                 100, 3600.0);
    }

    // The run ends without the blast's end.
    void Stop(End end)
    {
        m_Truck.reset();
        m_App.reset();
        if (end == End::PowerCut) {
            m_Database.reset();
            m_Factory.reset();
        }
    }

    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> Item(const std::string& name)
    {
        return m_Factory->Get<T>(name);
    }
    void SetValue(const std::string& name, double value)
    {
        if (name.find("ControlState") != std::string::npos)
            Item<int>(name)->Write(static_cast<int>(value));
        else
            Item<double>(name)->Write(value);
    }
    double Value(const std::string& name)
    {
        return name.find("ControlState") != std::string::npos ? Item<int>(name)->Read() : Item<double>(name)->Read();
    }

    // The mean duty of the auger's output over 3 s, after a second to settle.
    double AugerDuty()
    {
        const auto duty = CoreData::LocalFactory::GetDatum<int>("AugerForwardOutputDC", false);
        m_Clock.Advance(1000);
        double sum = 0.0;
        for (int i = 0; i < 30; ++i) {
            m_Clock.Advance(100);
            sum += duty->Read();
        }
        return sum / 30;
    }

    coredata::test::TempDir m_Dir;
    std::optional<std::string> m_PreviousRoot;
    coredata::test::VirtualClock m_Clock;
    coredata::test::LogCapture m_Log;
    std::unique_ptr<LocalTestFactory> m_Factory;
    std::unique_ptr<ConfigurationDatabase> m_Database;
    std::unique_ptr<ControlApp> m_App;
    std::unique_ptr<coredata::test::SpeedSource> m_Truck;
};

// The operator's value, one the controllers run otherwise than it reads (a rate below
// 0, not a number or above the range; a control state the controller does not know),
// then a blast, and the run ends during it: the blast's rate (300 kg/km) and control
// state are in the store. The next start runs as the operator's value did: the auger
// at the duty it had before the blast, the item at what the controllers ran for the
// value, no error at every step, "BlastActiveState" false.
TEST_P(BlastPowerCut, TheNextStartRunsAsTheOperatorsValueDid)
{
    const OperatorsValue& c = GetParam();
    Start();
    ASSERT_GT(AugerDuty(), 10.0) << "spreading at 200 kg/km";
    if (std::string(c.item) == "DirectControlState")
        Item<bool>("DirectOn")->Write(true);
    SetValue(c.item, c.value);
    const double before = AugerDuty();

    Item<bool>("BlastRequest")->Write(true);
    ASSERT_TRUE(Item<bool>("BlastActiveState")->Read());
    ASSERT_EQ(Item<double>("GranularSet_kg_km")->Read(), 300.0);
    ASSERT_GT(AugerDuty(), 10.0) << "the blast spreads";
    if (std::string(c.item).find("ControlState") != std::string::npos) {
        ASSERT_EQ(Value(c.item), 1.0) << "switched on by the blast";
    }

    Stop(c.end);
    if (c.end == End::Kill) {
        Item<bool>("BlastRequest")->Write(false);
    } else {
        EXPECT_EQ(std::stod(coredata::test::CatalogueStore::RowsOfStore(Store()).at("GranularSet_kg_km").value), 300.0)
            << "the row holds the blast's rate as the run ends";
    }
    m_Log.Clear();
    Start();

    EXPECT_FALSE(Item<bool>("BlastActiveState")->Read());
    EXPECT_TRUE(Item<CoreData::MaterialMap>("BlastSavedSettings")->Read().empty());
    EXPECT_EQ(Value(c.item), c.givenBack);
    EXPECT_NEAR(AugerDuty(), before, 0.5) << "the auger as before the blast";
    EXPECT_TRUE(m_Log.Contains(std::string("the last run ended during a blast without its end")));
    EXPECT_TRUE(m_Log.Contains(c.said)) << "said: " << c.said;
    if (c.error) {
        EXPECT_FALSE(m_Log.Contains(c.error));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blast, BlastPowerCut,
    ::testing::Values(
        OperatorsValue{"TheOperatorsRate", End::PowerCut, "GranularSet_kg_km", 150.0, 150.0, "GranularSet_kg_km 150"},
        OperatorsValue{"ARateBelowZero", End::PowerCut, "GranularSet_kg_km", -1.0, 0.0, "GranularSet_kg_km 0"},
        OperatorsValue{"ARateThatIsNoNumber", End::PowerCut, "GranularSet_kg_km",
                       std::numeric_limits<double>::quiet_NaN(), 0.0, "GranularSet_kg_km 0"},
        OperatorsValue{"AnInfiniteRate", End::PowerCut, "GranularSet_kg_km", std::numeric_limits<double>::infinity(), 0.0,
                       "GranularSet_kg_km 0"},
        OperatorsValue{"ARateFarAbove", End::PowerCut, "GranularSet_kg_km", 1e308, 1e6, "GranularSet_kg_km 1e+06"},
        OperatorsValue{"ARateBelowZeroTheStoreOutlivingTheRun", End::Kill, "GranularSet_kg_km", -1.0, 0.0,
                       "GranularSet_kg_km 0"},
        OperatorsValue{"AnAugerStateItDoesNotKnow", End::Kill, "AugerControlState", 6, 0, "AugerControlState 0",
                       "Unknown control state in AugerController"},
        OperatorsValue{"ADirectStateItDoesNotKnow", End::Kill, "DirectControlState", 4, 0, "DirectControlState 0",
                       "Invalid control state in DirectController"}),
    [](const ::testing::TestParamInfo<OperatorsValue>& info) { return std::string(info.param.name); });

// The control states a blast gives back are those each controller runs: in a state
// the blast gives back, the controller's step logs nothing about the state; in any
// other it stops with an error. Every function of the truck, each state from -1 to 14.
TEST(ControllersKnowTheirStates, AsTheirStepsRunThem)
{
    coredata::test::VirtualClock clock;
    LocalTestFactory factory;
    coredata::test::SetUpSpreadingTruck(factory);
    for (const char* enabled : {"XMLConfig_DirectEnabled", "XMLConfig_TP_GranularEnabled", "XMLConfig_TP_PrewetEnabled",
                                "XMLConfig_TP_DirectEnabled"})
        factory.Get<bool>(enabled)->Write(true);
    factory.Get<int>("XMLConfig_CrossAuger1Parent")->Write(1);
    coredata::test::LogCapture log;
    ControlApp app([&clock] { return std::shared_ptr<ITimeProvider>(&clock, [](ITimeProvider*) {}); });
    coredata::test::SpeedSource truck(clock, coredata::test::SpeedSource::Kind::Pulses, 36.0, 100, 3600.0);
    clock.Advance(1000);
    const auto saidOfTheState = [&log] {
        for (const std::string& text : log.Texts(LOG_ERR))
            if (text.find("control state") != std::string::npos || text.find("Invalid state") != std::string::npos)
                return text;
        return std::string();
    };
    for (const char* item : {"AugerControlState", "TP_AugerControlState", "CrossAugerControlState", "SpinnerControlState",
                             "TP_SpinnerControlState", "PrewetControlState", "TP_PrewetControlState", "DirectControlState",
                             "TP_DirectControlState"})
        for (int state = -1; state <= 14; ++state) {
            SCOPED_TRACE(std::string(item) + " " + std::to_string(state));
            log.Clear();
            factory.Get<int>(item)->Write(state);
            clock.Advance(1000);
            const std::string said = saidOfTheState();
            EXPECT_EQ(said.empty(), BlastSupervisor::GivesBackState(item, state)) << said;
            factory.Get<int>(item)->Write(ControlState_Off);
            clock.Advance(200);
        }
}

} // namespace
