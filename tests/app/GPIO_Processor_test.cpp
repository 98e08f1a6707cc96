/*
 * Tests GpioPin and GPIO_Processor against a fake sysfs of plain files under a temporary root that
 * COREDATA_ROOT points at. Each fixture test builds four line directories, a thermal zone and a
 * backlight, and declares three store items before it builds the processor. Time moves only
 * through the virtual clock, and each 100 ms advance is expected to poll the inputs and
 * temperature into store items. Output lines and the backlight follow writes to store items, and
 * every failure is checked through the captured syslog lines.
 */
#include "app/GPIO_Processor.h"
#include "app/GpioPin.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <syslog.h>

namespace {

using coredata::test::FileExists;
using coredata::test::ReadFile;
using coredata::test::WriteFile;

// A sysfs of plain files under a temporary root.
class GpioTest : public ::testing::Test {
protected:
    // COREDATA_ROOT is set before anything is made, so every path the processor and pins open
    // resolves under the temporary root. The three declared items are required: constructing
    // without any one of them throws InvalidName (see the last test).
    void SetUp() override
    {
        setenv("COREDATA_ROOT", root.Path().c_str(), 1);
        for (const char* line : {"106", "71", "85", "94"})
            std::filesystem::create_directories(Gpio(std::string("gpio") + line));
        std::filesystem::create_directories(Sys("class/thermal/thermal_zone0"));
        std::filesystem::create_directories(Sys("class/backlight/backlight"));
        factory.Declare<bool>("DashKeyPower", true);
        factory.Declare<int>("BacklightLevel", 8);
        factory.Declare<bool>("SelfTest_Enabled", false);
    }
    void TearDown() override
    {
        // The processor is destroyed while COREDATA_ROOT still points at the temporary root, so
        // its unexport writes land there and not in the real sysfs.
        processor.reset();
        unsetenv("COREDATA_ROOT");
    }

    std::string Sys(const std::string& path) const { return root.Path() + "/sys/" + path; }
    std::string Gpio(const std::string& name) const { return Sys("class/gpio/" + name); }
    std::string Value(const std::string& line) const { return Gpio("gpio" + line + "/value"); }
    std::string Thermal() const { return Sys("class/thermal/thermal_zone0/temp"); }
    std::string Brightness() const { return ReadFile(Sys("class/backlight/backlight/brightness")); }

    // Writes the file, or removes it for no content.
    static void Put(const std::string& path, const std::optional<std::string>& content)
    {
        // A missing value file stands for a line or thermal zone that cannot be read.
        if (content)
            WriteFile(path, *content);
        else
            std::filesystem::remove(path);
    }

    coredata::test::TempDir root;
    coredata::test::LocalTestFactory factory;
    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    std::unique_ptr<GPIO_Processor> processor;
};

TEST_F(GpioTest, PinDirectionSetsOutputLevelInOneStep)
{
    struct Case {
        bool output;
        bool initial;
        bool inverted;
        const char* direction;
    };
    // Inputs are always "in". Outputs get their initial physical level in the direction write,
    // high when initial differs from inverted: {true, false, true} gives "high" and {true, true,
    // true} gives "low".
    const Case cases[] = {
        {false, true, true, "in"},   {false, false, false, "in"}, {true, false, false, "low"},
        {true, true, false, "high"}, {true, false, true, "high"}, {true, true, true, "low"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.output << c.initial << c.inverted);
        {
            GpioPin pin("85", c.output, c.initial, c.inverted);
            // Export and unexport are plain files here, so each holds only the last line number
            // written.
            EXPECT_EQ(ReadFile(Gpio("export")), "85");
            EXPECT_EQ(ReadFile(Gpio("gpio85/direction")), c.direction);
        }
        EXPECT_EQ(ReadFile(Gpio("unexport")), "85");
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GpioTest, PinValueFollowsInversion)
{
    struct Case {
        bool inverted;
        std::optional<std::string> file;
        bool expected;
    };
    // A missing or empty file reads false even on an inverted line, so an unreadable line is never
    // reported as active.
    const Case reads[] = {
        {false, "1", true},  {false, "0", false}, {false, "1\n", true}, {false, std::nullopt, false},
        {true, "0", true},   {true, "1", false},  {true, "0\n", true},  {true, std::nullopt, false},
        {true, "", false},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(testing::Message() << c.inverted << " " << c.file.value_or("(missing)"));
        GpioPin pin("94", false, false, c.inverted);
        Put(Value("94"), c.file);
        EXPECT_EQ(pin.Get(), c.expected);
    }
    // Set writes the physical level, so an inverted line gets the opposite digit.
    for (bool inverted : {false, true}) {
        GpioPin pin("94", true, false, inverted);
        pin.Set(true);
        EXPECT_EQ(ReadFile(Value("94")), inverted ? "0" : "1");
        pin.Set(false);
        EXPECT_EQ(ReadFile(Value("94")), inverted ? "1" : "0");
    }
}

TEST_F(GpioTest, LinesAreSetUpAndReleasedInOrder)
{
    processor = std::make_unique<GPIO_Processor>();
    EXPECT_EQ(ReadFile(Gpio("gpio106/direction")), "in");
    EXPECT_EQ(ReadFile(Gpio("gpio71/direction")), "in");
    EXPECT_EQ(ReadFile(Gpio("gpio85/direction")), "high");
    EXPECT_EQ(ReadFile(Gpio("gpio94/direction")), "high");
    // Export holds "94", the last line set up, and unexport holds "106", the last released:
    // release runs in the reverse order of setup.
    EXPECT_EQ(ReadFile(Gpio("export")), "94");
    processor.reset();
    EXPECT_EQ(ReadFile(Gpio("unexport")), "106") << "released in reverse order";
}

TEST_F(GpioTest, PollPublishesInputsAndTemperature)
{
    struct Step {
        std::optional<std::string> dashKey;    // line 106, inverted
        std::optional<std::string> bootSelect; // line 71
        std::optional<std::string> thermal;
        bool dashKeyPower;
        bool selfTestBootSelect;
        double cpu;
    };
    const Step steps[] = {
        {"0", "1", "500", true, true, 0.5},
        {"1", "0", "45250", false, false, 45.25},
        {"0", std::nullopt, std::nullopt, true, false, 0.0},
        {std::nullopt, "1", "not a number", false, true, 0.0},
        {"0", "1", "-3000", true, true, -3.0},
    };
    processor = std::make_unique<GPIO_Processor>();
    auto dashKeyPower = factory.Get<bool>("DashKeyPower");
    auto bootSelect = factory.Get<bool>("SelfTestBootSelect");
    auto cpu = factory.Get<double>("CPU_C");
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(step++);
        Put(Value("106"), s.dashKey);
        Put(Value("71"), s.bootSelect);
        Put(Thermal(), s.thermal);
        // One 100 ms advance is one poll.
        clock.Advance(100);
        EXPECT_EQ(dashKeyPower->Read(), s.dashKeyPower);
        EXPECT_EQ(bootSelect->Read(), s.selfTestBootSelect);
        EXPECT_DOUBLE_EQ(cpu->Read(), s.cpu);
    }
}

TEST_F(GpioTest, UnchangedLinesCauseNoStoreWritesButTemperatureIsWrittenEveryPoll)
{
    WriteFile(Value("106"), "0");
    WriteFile(Value("71"), "0");
    processor = std::make_unique<GPIO_Processor>();
    clock.Advance(100);
    // Counts after the first poll are the baseline, since the first poll publishes every value.
    const std::size_t dashKeyWrites = factory.WriteCount("DashKeyPower");
    const std::size_t bootWrites = factory.WriteCount("SelfTestBootSelect");
    const std::size_t cpuWrites = factory.WriteCount("CPU_C");

    clock.Advance(1000);
    EXPECT_EQ(factory.WriteCount("DashKeyPower"), dashKeyWrites);
    EXPECT_EQ(factory.WriteCount("SelfTestBootSelect"), bootWrites);
    // 1000 ms is ten polls, and CPU_C is written on each one even though its value stays 0.0.
    EXPECT_EQ(factory.WriteCount("CPU_C"), cpuWrites + 10) << "missing thermal file: 0.0 every 100 ms";

    WriteFile(Value("106"), "1");
    clock.Advance(100);
    EXPECT_EQ(factory.WriteCount("DashKeyPower"), dashKeyWrites + 1);
}

TEST_F(GpioTest, BacklightIsOneBelowTheLevelAndAtLeastOne)
{
    processor = std::make_unique<GPIO_Processor>();
    EXPECT_EQ(Brightness(), "7") << "written at construction from the default 8";
    auto level = factory.Get<int>("BacklightLevel");
    // Brightness is the level minus one with a floor of 1: 3 gives 2, 2 gives 1. INT_MIN must give
    // 1, so the subtraction cannot be allowed to wrap.
    const std::pair<int, const char*> cases[] = {{0, "1"}, {1, "1"}, {2, "1"}, {3, "2"}, {8, "7"},
                                                 {10, "9"}, {-5, "1"}, {INT_MIN, "1"}};
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(value);
        level->Write(value);
        EXPECT_EQ(Brightness(), text);
    }
}

TEST_F(GpioTest, BacklightFailureIsLogged)
{
    // Without the backlight directory, the brightness write at construction fails and is logged
    // once.
    std::filesystem::remove_all(Sys("class/backlight"));
    processor = std::make_unique<GPIO_Processor>();
    EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{"Unable to update display backlight"});
}

TEST_F(GpioTest, LcdLinesFollowTheirItemsOnlyOnceTheSelfTestWasEnabled)
{
    processor = std::make_unique<GPIO_Processor>();
    auto enabled = factory.Get<bool>("SelfTest_Enabled");
    auto lcdEn = factory.Get<bool>("SelfTestLCDEn");
    auto lcdRst = factory.Get<bool>("SelfTestLCDRst");

    // Before SelfTest_Enabled has been true, writes to the LCD items leave the value files
    // uncreated.
    enabled->Write(false);
    lcdRst->Write(true);
    lcdEn->Write(false);
    EXPECT_FALSE(FileExists(Value("85")));
    EXPECT_FALSE(FileExists(Value("94")));

    enabled->Write(true);
    EXPECT_EQ(ReadFile(Value("85")), "0") << "reset true on the inverted line";
    EXPECT_EQ(ReadFile(Value("94")), "0");

    // Once installed, the lines stay with their items.
    enabled->Write(false);
    lcdEn->Write(true);
    lcdRst->Write(false);
    EXPECT_EQ(ReadFile(Value("94")), "1");
    EXPECT_EQ(ReadFile(Value("85")), "1");
}

TEST_F(GpioTest, SetupFailuresAreLoggedAndTheProcessorRuns)
{
    // Directories at the export and unexport paths cannot be opened as files, so every line fails
    // setup and removal.
    std::filesystem::create_directories(Gpio("export")); // cannot be opened as a file
    std::filesystem::create_directories(Gpio("unexport"));
    WriteFile(Value("106"), "0");
    processor = std::make_unique<GPIO_Processor>();
    // A failed export stops setup before any direction write.
    EXPECT_FALSE(FileExists(Gpio("gpio106/direction")));
    EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{"Unable to setup GPIO:106", "Unable to setup GPIO:71",
                                                            "Unable to setup GPIO:85", "Unable to setup GPIO:94"}));
    factory.Get<bool>("DashKeyPower")->Write(false);
    clock.Advance(100);
    EXPECT_TRUE(factory.Get<bool>("DashKeyPower")->Read());

    log.Clear();
    processor.reset();
    // Removal errors come out in reverse line order, matching the release order above.
    EXPECT_EQ(log.Texts(LOG_ERR), (std::vector<std::string>{"Unable to remove GPIO:94", "Unable to remove GPIO:85",
                                                            "Unable to remove GPIO:71", "Unable to remove GPIO:106"}));
}

TEST_F(GpioTest, MissingDirectionFileIsLogged)
{
    // The export write succeeds, but without the gpio71 directory the direction write fails, and
    // the log names that step.
    std::filesystem::remove_all(Gpio("gpio71"));
    processor = std::make_unique<GPIO_Processor>();
    EXPECT_EQ(log.Texts(LOG_ERR), std::vector<std::string>{"Unable to setup GPIO:71 - Direction"});
}

TEST(GpioProcessorItems, EachItemItGetsMustExist)
{
    // Each round leaves out one of the three items and builds its own root, factory, clock and
    // log, so nothing declared carries over between rounds.
    for (const char* missing : {"DashKeyPower", "BacklightLevel", "SelfTest_Enabled"}) {
        SCOPED_TRACE(missing);
        coredata::test::TempDir root;
        setenv("COREDATA_ROOT", root.Path().c_str(), 1);
        coredata::test::LocalTestFactory factory;
        coredata::test::VirtualClock clock;
        coredata::test::LogCapture log;
        if (std::string(missing) != "DashKeyPower")
            factory.Declare<bool>("DashKeyPower", true);
        if (std::string(missing) != "BacklightLevel")
            factory.Declare<int>("BacklightLevel", 8);
        if (std::string(missing) != "SelfTest_Enabled")
            factory.Declare<bool>("SelfTest_Enabled", false);
        EXPECT_THROW(GPIO_Processor processor, CoreData::Factory::InvalidName);
        unsetenv("COREDATA_ROOT");
    }
}

} // namespace
