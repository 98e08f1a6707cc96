/*
 * Tests DisplayModuleI2C against a fake I2C module, a local item factory, a virtual clock and a
 * log capture. The fixture declares the items the link gets and loads the fake's registers with a
 * programmed module's answers. Build then constructs the link, and that construction does all the
 * start-up work: it opens the device, reads every register, writes the shutdown hold back and runs
 * the first voltage poll. Later steps cover several areas: guarded and truncated setting
 * write-backs, voltage polling and its change threshold, logged and silent read failures, and the
 * production test's result codes and store wait. The last tests cover the guard-byte setting, the
 * voltage converter and the Linux backend with no adapter.
 */
#include "app/AnalogToVoltageConverter.h"
#include "app/DisplayModuleI2C.h"

#include "CoreData/DiscreteDatum.h"
#include "kit/Settings.h"
#include "support/FakeDisplayModule.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::FakeDisplayModule;

// Part number a programmed module reports at register 0x05. A blank module is given it by the
// production test. Any other value read there makes that test return 4 (part number differs).
constexpr std::uint32_t kPartNumber = 3325481;

// "W B 0e=a5": a transfer as text, for readable comparisons.
std::string Text(const FakeDisplayModule::Transfer& t)
{
    // 'B' is a byte transfer, 'W' a word transfer, and 'K' any other kind. The identity writes of
    // the production test show up as 'K'.
    const char kind = t.kind == FakeDisplayModule::Kind::Byte ? 'B' : t.kind == FakeDisplayModule::Kind::Word ? 'W' : 'K';
    char text[40];
    // Gives the direction, the kind, the register as two hex digits and the value in unpadded hex.
    // For example, a word write of 90 to 0x16 prints as "W W 16=5a".
    std::snprintf(text, sizeof text, "%c %c %02x=%x", t.write ? 'W' : 'R', kind, t.reg, t.value);
    return text;
}

std::vector<std::string> Texts(const std::vector<FakeDisplayModule::Transfer>& transfers)
{
    std::vector<std::string> texts;
    for (const auto& t : transfers)
        texts.push_back(Text(t));
    return texts;
}

// Expected text of the guard byte write to register 0x0E. It is formatted from the settings, so
// expectations follow a changed COREDATA_DISPLAY_WRITE_GUARD the same way the link does.
std::string GuardWrite()
{
    char text[16];
    std::snprintf(text, sizeof text, "W B 0e=%x", kit::Settings::DisplayWriteGuardByte());
    return text;
}

// The items the link gets but expects others to declare. EachItemItGetsMustExist leaves each one
// out in turn.
constexpr const char* kLinkStrings[] = {"Version_DisplayFirmwareStr", "Version_DisplayHardwareRevision"};
constexpr const char* kLinkInts[] = {"DisplayPartNumber", "DisplaySerialNumber", "DisplayDOM"};

// Declares the items the link gets but does not declare itself, less the one named.
void DeclareLinkInputs(coredata::test::LocalTestFactory& factory, bool comm, const std::string& except = "")
{
    // `name != except` compares text, because except is a std::string. The default "" skips
    // nothing.
    for (const char* name : kLinkStrings)
        if (name != except)
            factory.Declare<std::string>(name, "");
    for (const char* name : kLinkInts)
        if (name != except)
            factory.Declare<int>(name, 0);
    // DisplayI2C_Comm can be left out the same way. Otherwise it starts with the given value,
    // which decides whether polling runs when the device cannot be reached.
    if (except != "DisplayI2C_Comm")
        factory.Declare<bool>("DisplayI2C_Comm", comm);
}

// The production test's inputs.
void DeclareTestInputs(coredata::test::LocalTestFactory& factory)
{
    // Only the production test reads these two items. ProductionTest.MissingInputItemEscapes shows
    // what happens when they are not declared.
    for (const char* name : {"testDOM", "ScannedSerialNumber"})
        factory.Declare<std::string>(name, "");
}

// The items the link needs from elsewhere, a module that answers like a programmed
// one, and time on a virtual clock.
class DisplayModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeclareLinkInputs(factory, false);
        DeclareTestInputs(factory);

        // Register values of a programmed module. 0x01 is the firmware byte (0x23 reads as "2.3")
        // and 0x03 the hardware revision. 0x05, 0x07 and 0x09 are part number, serial and date of
        // manufacture. Next come the settings, and 0x19 to 0x21 hold raw voltage counts.
        module->Set(0x01, 0x23);
        module->Set(0x03, 'A');
        module->Set(0x05, kPartNumber);
        module->Set(0x07, 778899);
        module->Set(0x09, 20240315);
        module->Set(0x0B, 0xFF);
        module->Set(0x0F, 11);
        // An all-ones word, so the test can see it zero-extended to 65535 rather than
        // sign-extended.
        module->Set(0x13, 0xFFFF);
        // Start-up replaces this shutdown hold of 30 with 90. The value is written to 0x16 and
        // read back here at 0x15.
        module->Set(0x15, 30);
        module->Set(0x17, 600);
        module->Set(0x25, 1100);
        module->Set(0x27, 50);
        module->Set(0x29, 700);
        module->Set(0x2B, 20);
        // With 30.8 V full scale over 1024 counts, 400 counts of supply voltage read as 12.03125
        // V.
        module->Set(0x1F, 400);
        module->Set(0x19, 524);
        module->Set(0x1B, 512);
        module->Set(0x1D, 558);
        module->Set(0x21, 420);
    }

    // The link's constructor already talks to the module. Registers, scripted failures and item
    // values must therefore be set before Build.
    void Build() { link = std::make_unique<DisplayModuleI2C>(module); }

    int Int(const std::string& name) { return factory.Get<int>(name)->Read(); }
    double Double(const std::string& name) { return factory.Get<double>(name)->Read(); }
    std::string String(const std::string& name) { return factory.Get<std::string>(name)->Read(); }
    bool Bool(const std::string& name) { return factory.Get<bool>(name)->Read(); }

    // Counts the fake's reads of the five voltage registers. One poll makes five such reads, so
    // start-up plus one timed poll gives 10.
    int VoltageReads() const
    {
        int count = 0;
        for (std::uint8_t reg : module->Reads())
            count += (reg == 0x19 || reg == 0x1B || reg == 0x1D || reg == 0x1F || reg == 0x21);
        return count;
    }

    coredata::test::LocalTestFactory factory;
    coredata::test::VirtualClock clock;
    coredata::test::LogCapture log;
    // The fake is told the guard byte so it can honour only guarded writes.
    // GuardByteComesFromTheSettings swaps it for one built with 0x3C.
    std::shared_ptr<FakeDisplayModule> module = std::make_shared<FakeDisplayModule>(kit::Settings::DisplayWriteGuardByte());
    std::unique_ptr<DisplayModuleI2C> link;
};

TEST_F(DisplayModuleTest, StartUpReadsTheModuleAndSetsTheShutdownHold)
{
    Build();
    EXPECT_EQ(module->OpenedDevice(), kit::Settings::Path("/dev/i2c-1"));
    EXPECT_EQ(module->SelectedSlave(), 0x20);
    // Firmware and revision are read first and the modem code before the identity block. The
    // settings follow, and the voltage registers come last as the first poll.
    const std::vector<std::uint8_t> expectedReads = {0x01, 0x03, 0x0B, 0x05, 0x07, 0x09, 0x0F, 0x13, 0x15, 0x17,
                                                     0x25, 0x27, 0x29, 0x2B, 0x1F, 0x19, 0x1B, 0x1D, 0x21};
    EXPECT_EQ(module->Reads(), expectedReads);
    // The only start-up writes are the guard byte and the shutdown hold of 90 (0x5a). The hold
    // goes to word register 0x16, one above its read register.
    EXPECT_EQ(Texts(module->Writes()), (std::vector<std::string>{GuardWrite(), "W W 16=5a"}));
    EXPECT_EQ(module->Get(0x15), 90u) << "the module took the guarded write";

    EXPECT_TRUE(Bool("DisplayI2C_Comm"));
    EXPECT_EQ(String("Version_DisplayFirmwareStr"), "2.3");
    EXPECT_EQ(String("Version_DisplayHardwareRevision"), "A");
    // DisplayWatchDogTime reads 5 although no register of the fixture holds it.
    // SelfTestDisplayResults is 0 because no production test has run.
    const std::pair<const char*, int> ints[] = {
        {"DisplayPartNumber", int(kPartNumber)},
        {"DisplaySerialNumber", 778899},
        {"DisplayDOM", 20240315},
        {"DisplayModemCode", 255},            // zero-extended byte
        {"DisplayResetExplanation", 11},
        {"DisplayStartupDelay", 65535},       // zero-extended word
        {"DisplayShutdownHold", 90},
        {"DisplayBlankTime", 600},
        {"DisplayBrownoutLvl", 1100},
        {"DisplayBrownoutHyst", 50},
        {"DisplayDashkeyActiveLvl", 700},
        {"DisplayDashkeyActiveHyst", 20},
        {"DisplayWatchDogTime", 5},
        {"SelfTestDisplayResults", 0},
    };
    for (const auto& [name, value] : ints)
        EXPECT_EQ(Int(name), value) << name;
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DisplayModuleTest, FirmwareVersionIsTwoHexDigitsAndSetsComm)
{
    // Each nibble becomes one upper-case hex digit, and a dot separates the two. For example, 0x1A
    // gives "1.A".
    const std::pair<std::uint8_t, const char*> cases[] = {{0x23, "2.3"}, {0x1A, "1.A"}, {0x00, "0.0"}, {0xFF, "F.F"}};
    for (const auto& [byte, text] : cases) {
        SCOPED_TRACE(text);
        // Cleared before each build so the test shows the successful firmware read setting the
        // item.
        factory.Get<bool>("DisplayI2C_Comm")->Write(false);
        module->Set(0x01, byte);
        Build();
        EXPECT_EQ(String("Version_DisplayFirmwareStr"), text);
        EXPECT_TRUE(Bool("DisplayI2C_Comm"));
        // The link is destroyed before the next Build replaces it, so only one link uses the fake
        // at a time.
        link.reset();
    }
}

TEST_F(DisplayModuleTest, FailedFirmwareReadClearsCommAndStopsAllPolling)
{
    factory.Get<bool>("DisplayI2C_Comm")->Write(true);
    factory.Get<std::string>("Version_DisplayFirmwareStr")->Write("old");
    // Only the firmware read fails. The item keeps "old" and DisplayI2C_Comm drops to false.
    module->FailReads(0x01);
    Build();
    EXPECT_FALSE(Bool("DisplayI2C_Comm"));
    EXPECT_EQ(String("Version_DisplayFirmwareStr"), "old");
    EXPECT_TRUE(log.Contains("DisplayModuleI2C::Error retrieving firmware version"));

    module->ClearLog();
    // After 60 s (twelve poll periods), seven setting changes, the watchdog request and
    // OnStartupComplete, the fake logs no transfer at all.
    clock.Advance(60000);
    for (const char* name : {"DisplayStartupDelay", "DisplayShutdownHold", "DisplayBlankTime", "DisplayBrownoutLvl",
                             "DisplayBrownoutHyst", "DisplayDashkeyActiveLvl", "DisplayDashkeyActiveHyst"})
        factory.Get<int>(name)->Write(12);
    factory.Get<bool>("ActivateShutdownWatchdogTime")->Write(true);
    link->OnStartupComplete();
    EXPECT_TRUE(module->Log().empty()) << "no voltage poll, no write-back";
}

TEST_F(DisplayModuleTest, HardwareRevisionMustBeAnUpperCaseLetterOrDigit)
{
    struct Case {
        std::uint8_t byte;
        bool fails;
        const char* expected;
    };
    // Bytes outside A–Z and 0–9 ('a', '@', '[', '/') leave the held "Z" and log the same error as
    // a failed read. The 'A' case fails its read, so it also keeps "Z".
    const Case cases[] = {{'a', false, "Z"}, {'@', false, "Z"}, {'[', false, "Z"}, {'/', false, "Z"},
                          {'A', true, "Z"},  {'7', false, "7"}, {'Q', false, "Q"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        factory.Get<std::string>("Version_DisplayHardwareRevision")->Write("Z");
        // Each case gets its own fake, so a scripted failure cannot carry over. The firmware byte
        // is set so that the firmware read succeeds.
        auto bus = std::make_shared<FakeDisplayModule>(kit::Settings::DisplayWriteGuardByte());
        bus->Set(0x01, 0x10);
        bus->Set(0x03, c.byte);
        if (c.fails)
            bus->FailReads(0x03);
        log.Clear();
        DisplayModuleI2C caseLink(bus);
        EXPECT_EQ(String("Version_DisplayHardwareRevision"), c.expected);
        EXPECT_EQ(log.Contains("DisplayModuleI2C::Error retrieving hardware version"),
                  std::string(c.expected) == "Z");
    }
}

TEST_F(DisplayModuleTest, FailedReadsAreLoggedAndLeaveTheirItems)
{
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0x0B, "DisplayModuleI2C::Error retrieving modem code."},
        {0x0F, "DisplayModuleI2C::Error retrieving reset explanation."},
        {0x13, "DisplayModuleI2C::Error retrieving start up delay."},
        {0x15, "DisplayModuleI2C::Error retrieving shutdown delay value."},
        {0x17, "DisplayModuleI2C::Error retrieving display blanking time."},
        {0x25, "DisplayModuleI2C::Error retrieving brownout voltage level"},
        {0x27, "DisplayModuleI2C::Error retrieving brownout voltage hysteresis level"},
        {0x29, "DisplayModuleI2C::Error retrieving dashkey voltage activation level"},
        {0x2B, "DisplayModuleI2C::Error retrieving dashkey activation hysteresis level"},
        {0x19, "DisplayModuleI2C::Error retreiving 5V ref voltage."},
        {0x1B, "DisplayModuleI2C::Error retreiving 3.3V ref voltage."},
        {0x1D, "DisplayModuleI2C::Error retreiving 1.8V ref voltage."},
        {0x1F, "DisplayModuleI2C::Error retreiving supply voltage."},
        {0x21, "DisplayModuleI2C::Error retrieving Dashkey voltage."},
    };
    // Makes every listed register fail. Declaring DisplayBlankTime again on each pass must not
    // fail. The later -7 shows the failed blanking-time read leaves the item alone.
    for (const auto& [reg, text] : cases) {
        module->FailReads(reg);
        factory.Declare<int>("DisplayBlankTime", 0);
    }
    factory.Get<int>("DisplayBlankTime")->Write(-7);
    Build();

    std::vector<std::string> expected;
    for (const auto& [reg, text] : cases)
        expected.push_back(text);
    // Only the error lines are compared. Both lists are sorted, so the order of the reads does not
    // matter.
    std::vector<std::string> logged = log.Texts(LOG_ERR);
    std::sort(expected.begin(), expected.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, expected);
    EXPECT_EQ(Int("DisplayBlankTime"), -7);
    EXPECT_EQ(Int("DisplayModemCode"), 0);
    EXPECT_DOUBLE_EQ(Double("Display5VRef"), 0.0);
    // Comm stays true because the firmware read succeeded.
    EXPECT_TRUE(Bool("DisplayI2C_Comm"));
}

// Unlike the other reads, failed part, serial and date reads overwrite 555 with 0 and log nothing.
TEST_F(DisplayModuleTest, FailedBlockReadsWriteZeroWithoutALog)
{
    for (const char* name : {"DisplayPartNumber", "DisplaySerialNumber", "DisplayDOM"})
        factory.Get<int>(name)->Write(555);
    for (std::uint8_t reg : {0x05, 0x07, 0x09})
        module->FailReads(reg);
    Build();
    for (const char* name : {"DisplayPartNumber", "DisplaySerialNumber", "DisplayDOM"})
        EXPECT_EQ(Int(name), 0) << name;
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DisplayModuleTest, VoltageIsPublishedOnlyWhenItMovedByTheThreshold)
{
    struct Case {
        double held;
        bool published;
    };
    // The fake's 524 counts give a 5 V reference of 4.99979. Held values 0.3 V away (4.7) and 0.25
    // V away (4.74979) are replaced. Values 0.1 V away (4.9) and 0.2 V away (5.2) are kept, and a
    // held NaN stays NaN.
    const Case cases[] = {{4.7, true}, {4.9, false}, {4.74979, true}, {5.2, false},
                          {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        // A fresh factory per case lets Display5VRef be declared with the held value before the
        // link first publishes.
        coredata::test::LocalTestFactory caseFactory;
        coredata::test::VirtualClock caseClock;
        DeclareLinkInputs(caseFactory, false);
        caseFactory.Declare<double>("Display5VRef", c.held);

        DisplayModuleI2C caseLink(module);
        const double now = caseFactory.Get<double>("Display5VRef")->Read();
        if (c.published)
            EXPECT_NEAR(now, 4.99979, 0.00001);
        else if (std::isnan(c.held))
            EXPECT_TRUE(std::isnan(now));
        else
            EXPECT_EQ(now, c.held);
    }
}

TEST_F(DisplayModuleTest, VoltagesArePolledEveryFiveSeconds)
{
    // The start-up poll has already published each reference. For example, the 3.3 V reference is
    // 512 × 6.6 / 1024 = 3.3.
    Build();
    // Full scale over 1024 counts: 30.8 V, 6.6 V, 3.3 V, 30.8 V.
    EXPECT_DOUBLE_EQ(Double("DisplaySupplyRef"), 400 * 30.8 / 1024);
    EXPECT_DOUBLE_EQ(Double("Display33VRef"), 512 * 6.6 / 1024);
    EXPECT_DOUBLE_EQ(Double("Display18VRef"), 558 * 3.3 / 1024);
    EXPECT_DOUBLE_EQ(Double("DisplayDashkeyRef"), 420 * 30.8 / 1024);

    module->Set(0x1F, 800);
    // At 4999 ms the old 12.03125 V stays. The 5000th ms runs the poll that picks up 800 counts
    // (24.0625 V).
    clock.Advance(4999);
    EXPECT_DOUBLE_EQ(Double("DisplaySupplyRef"), 400 * 30.8 / 1024);
    clock.Advance(1);
    EXPECT_DOUBLE_EQ(Double("DisplaySupplyRef"), 800 * 30.8 / 1024);
    EXPECT_EQ(VoltageReads(), 10);
}

TEST_F(DisplayModuleTest, SettingChangesAreWrittenBackGuardedAndCut)
{
    struct Case {
        const char* item;
        int value;
        const char* write;
        std::uint8_t readBack;
        std::uint32_t moduleValue;
    };
    // Values are cut to the register width. A byte gets 300 as 0x2c (44) and 513 as 1. A word gets
    // 70000 as 0x1170 (4464) and -1 as 0xffff. Each write goes one register above the read
    // register it is checked at.
    const Case cases[] = {
        {"DisplayBrownoutHyst", 300, "W B 28=2c", 0x27, 44},
        {"DisplayDashkeyActiveHyst", 513, "W B 2c=1", 0x2B, 1},
        {"DisplayStartupDelay", 70000, "W W 14=1170", 0x13, 4464},
        {"DisplayShutdownHold", 120, "W W 16=78", 0x15, 120},
        {"DisplayBlankTime", 900, "W W 18=384", 0x17, 900},
        {"DisplayBrownoutLvl", -1, "W W 26=ffff", 0x25, 0xFFFF},
        {"DisplayDashkeyActiveLvl", 650, "W W 2a=28a", 0x29, 650},
    };
    Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        module->ClearLog();
        // Writing the item alone triggers the write-back: guard byte first, then the value.
        factory.Get<int>(c.item)->Write(c.value);
        EXPECT_EQ(Texts(module->Writes()), (std::vector<std::string>{GuardWrite(), c.write}));
        EXPECT_EQ(module->Get(c.readBack), c.moduleValue);
    }
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DisplayModuleTest, GuardByteComesFromTheSettings)
{
    setenv("COREDATA_DISPLAY_WRITE_GUARD", "0x3c", 1);
    // The fixture's fake expects the default guard, so it is rebuilt for 0x3C. It needs its
    // firmware byte again so that start-up succeeds.
    module = std::make_shared<FakeDisplayModule>(0x3C);
    module->Set(0x01, 0x23);
    Build();
    module->ClearLog();
    factory.Get<int>("DisplayBlankTime")->Write(42);
    // 42 is written as 0x2a after the guard byte 0x3c taken from the environment.
    EXPECT_EQ(Texts(module->Writes()), (std::vector<std::string>{"W B 0e=3c", "W W 18=2a"}));
    EXPECT_EQ(module->Get(0x17), 42u);
    unsetenv("COREDATA_DISPLAY_WRITE_GUARD");
}

TEST_F(DisplayModuleTest, DeviceThatCannotBeReachedIsLoggedOnce)
{
    struct Case {
        bool openFails;
        const char* text;
        bool commHeld;
    };
    // Open failures and slave-select failures each log their own first error. The third case holds
    // comm true to show polling still runs.
    const Case cases[] = {{true, "Unable to open I2C dev node.", false},
                          {false, "Unable to setup I2C slave communication.", false},
                          {true, "Unable to open I2C dev node.", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto bus = std::make_shared<FakeDisplayModule>(kit::Settings::DisplayWriteGuardByte());
        if (c.openFails)
            bus->FailOpen();
        else
            bus->FailSlave();
        factory.Get<bool>("DisplayI2C_Comm")->Write(c.commHeld);
        // Declare returns the item. The Write resets it to 0 on later passes, when it is already
        // declared.
        factory.Declare<int>("DisplayShutdownHold", 0)->Write(0);
        log.Clear();
        DisplayModuleI2C caseLink(bus);
        EXPECT_EQ(log.Texts(LOG_ERR).at(0), c.text);
        EXPECT_EQ(Bool("DisplayI2C_Comm"), c.commHeld) << "only the firmware read sets it";
        EXPECT_EQ(Int("DisplayShutdownHold"), 0);
        // Polling follows what the item held; every transfer fails.
        const std::size_t transfers = bus->Log().size();
        clock.Advance(5000);
        // Polling runs after 5 s only when the held comm item was true, and every transfer it
        // makes fails.
        EXPECT_EQ(bus->Log().size() > transfers, c.commHeld);
        for (const auto& transfer : bus->Log())
            EXPECT_FALSE(transfer.ok);
    }
}

TEST_F(DisplayModuleTest, KeepAliveNeverRuns)
{
    Build();
    // Even with the watchdog requested, a watchdog time of 3, self-test enabled and 10 s elapsed,
    // nothing is written to 0x24.
    factory.Get<bool>("ActivateShutdownWatchdogTime")->Write(true);
    factory.Get<int>("DisplayWatchDogTime")->Write(3);
    factory.Get<bool>("SelfTest_Enabled")->Write(true);
    link->OnStartupComplete();
    clock.Advance(10000);
    for (const auto& transfer : module->Writes())
        EXPECT_NE(transfer.reg, 0x24);
}

TEST_F(DisplayModuleTest, WatchDogTimeoutReadsMinusOneOnFailure)
{
    module->Set(0x11, 0xFFFE);
    Build();
    link->ReadWatchDogTimeout();
    // The word is published as read, 0xFFFE = 65534. A failed read publishes -1 without a log
    // line.
    EXPECT_EQ(Int("DisplayWatchDogTO"), 0xFFFE);
    module->FailReads(0x11);
    link->ReadWatchDogTimeout();
    EXPECT_EQ(Int("DisplayWatchDogTO"), -1);
    EXPECT_TRUE(log.Lines().empty());
}

// The production test: a blank module (date of manufacture 10119) is given its
// identity and stores it; a programmed one is only checked.
class ProductionTest : public DisplayModuleTest {
protected:
    // Writes the test date and scanned serial before the trigger item, because writing
    // DisplayProdTest starts the test whatever its value.
    void Request(const std::string& testDate, const std::string& scannedSerial, bool value = true)
    {
        factory.Get<std::string>("testDOM")->Write(testDate);
        factory.Get<std::string>("ScannedSerialNumber")->Write(scannedSerial);
        factory.Get<bool>("DisplayProdTest")->Write(value);
    }
    // 0 while no result exists. Then 1 for a pass, 2 when the date does not read back and 3 when
    // the serial differs. 4 means the part number differs, and 5 covers a wrong revision or a
    // failed or timed-out store.
    int Result() { return Int("SelfTestDisplayResults"); }
};

TEST_F(ProductionTest, BlankModuleGetsItsIdentity)
{
    // A date of 10119 marks the module as blank, so the test writes an identity instead of
    // checking one.
    module->Set(0x09, 10119);
    module->Set(0x07, 0);
    module->Set(0x05, 0);
    module->Set(0x03, '0');
    Build();
    module->ClearLog();
    Request("20240315", "778899", false); // any value runs the test
    EXPECT_EQ(Result(), 1);
    const std::string guard = GuardWrite();
    // Each identity write is guarded and goes one register above its read register. They are: part
    // 0x32be29 = 3325481, serial 0xbe293 = 778899, revision 0x41 = 'A' and date 0x134d7bb =
    // 20240315. The store command 0x2E gets no guard.
    EXPECT_EQ(Texts(module->Writes()),
              (std::vector<std::string>{guard, "W K 06=32be29", guard, "W K 08=be293", guard, "W B 04=41", guard,
                                        "W K 0a=134d7bb", "W B 2e=1"}));
    // After the store status at 0x2D, the identity is read back and published as the items checked
    // below.
    EXPECT_EQ(module->Reads(), (std::vector<std::uint8_t>{0x2D, 0x09, 0x03, 0x05, 0x07}));
    EXPECT_EQ(Int("DisplayDOM"), 20240315);
    EXPECT_EQ(Int("DisplaySerialNumber"), 778899);
    EXPECT_EQ(Int("DisplayPartNumber"), int(kPartNumber));
    EXPECT_EQ(String("Version_DisplayHardwareRevision"), "A");
}

TEST_F(ProductionTest, ResultCodes)
{
    struct Case {
        const char* name;
        std::uint32_t dom;
        std::vector<std::uint8_t> storeStatus;
        std::uint8_t failRead; // 0: none
        std::uint32_t part;
        std::uint32_t serial;
        std::uint8_t revision;
        const char* testDate;
        const char* scanned;
        int result;
    };
    // Store status 2 means stored, 3 failed and 0 busy. The scanned serial counts only by its
    // leading number, so "42 units" gives 42 and "none" gives 0.
    const Case cases[] = {
        {"programmed and matching", 20240315, {}, 0, kPartNumber, 778899, 'A', "1", "778899", 1},
        {"serial differs", 20240315, {}, 0, kPartNumber, 778898, 'A', "1", "778899", 3},
        {"part number differs", 20240315, {}, 0, 3325480, 778899, 'A', "1", "778899", 4},
        {"serial checked before part number", 20240315, {}, 0, 1, 1, 'A', "1", "778899", 3},
        {"revision not A", 20240315, {}, 0, kPartNumber, 778899, 'B', "1", "778899", 5},
        {"scanned serial is a number prefix", 20240315, {}, 0, kPartNumber, 42, 'A', "1", "42 units", 1},
        {"no digits give 0", 20240315, {}, 0, kPartNumber, 0, 'A', "1", "none", 1},
        {"blank, stored", 10119, {2}, 0, 0, 0, '0', "20240315", "778899", 1},
        {"blank, store failed", 10119, {3}, 0, 0, 0, '0', "20240315", "778899", 5},
        {"blank, busy then stored", 10119, {0, 0, 2}, 0, 0, 0, '0', "20240315", "778899", 1},
        {"blank, date does not read back", 10119, {2}, 0x09, 0, 0, '0', "20240315", "778899", 2},
        {"blank, test date without digits stores 0", 10119, {2}, 0, 0, 0, '0', "x", "778899", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bus = std::make_shared<FakeDisplayModule>(kit::Settings::DisplayWriteGuardByte());
        bus->Set(0x01, 0x23);
        bus->Set(0x09, c.dom);
        bus->Set(0x05, c.part);
        bus->Set(0x07, c.serial);
        bus->Set(0x03, c.revision);
        if (!c.storeStatus.empty())
            bus->ScriptStoreStatus(c.storeStatus);
        // Reset per case, because the factory and its items outlive each case.
        factory.Declare<int>("SelfTestDisplayResults", 0)->Write(0);
        DisplayModuleI2C caseLink(bus);
        // The failure is scripted after construction so that start-up reads succeed. Only the
        // read-back fails, such as the date at 0x09.
        if (c.failRead)
            bus->FailReads(c.failRead);
        bus->ClearLog();
        Request(c.testDate, c.scanned);
        // 100 ms is enough for the busy, busy, stored sequence to finish.
        clock.Advance(100);
        EXPECT_EQ(Result(), c.result);
    }
}

TEST_F(ProductionTest, FailedStoreReadsNothingBack)
{
    module->Set(0x09, 10119);
    module->ScriptStoreStatus({3});
    Build();
    module->ClearLog();
    Request("20240315", "778899");
    EXPECT_EQ(Result(), 5);
    // A failed store stops after the status read. No read-back happens, so DisplayDOM keeps the
    // blank 10119.
    EXPECT_EQ(module->Reads(), std::vector<std::uint8_t>{0x2D});
    EXPECT_EQ(Int("DisplayDOM"), 10119);
}

TEST_F(ProductionTest, ModuleThatNeverAnswersFailsWithinTheBound)
{
    for (bool readsFail : {false, true}) {
        SCOPED_TRACE(readsFail);
        auto bus = std::make_shared<FakeDisplayModule>(kit::Settings::DisplayWriteGuardByte());
        bus->Set(0x01, 0x23);
        bus->Set(0x09, 10119);
        bus->ScriptStoreStatus({0});
        factory.Declare<int>("SelfTestDisplayResults", 0)->Write(0);
        DisplayModuleI2C caseLink(bus);
        if (readsFail)
            bus->FailReads(0x2D);
        Request("20240315", "778899");
        // With status stuck at busy or failing reads, there is no result at 1 s and a 5 by 2.1 s.
        // The status has been polled at least ten times, and polling ends with the result.
        clock.Advance(1000);
        EXPECT_EQ(Result(), 0) << "still waiting";
        clock.Advance(1100);
        EXPECT_EQ(Result(), 5);
        // Counts status-register reads in the fake's log.
        auto statusReads = [&bus] {
            const auto reads = bus->Reads();
            return std::count(reads.begin(), reads.end(), 0x2D);
        };
        const auto polled = statusReads();
        EXPECT_GE(polled, 10);
        clock.Advance(10000);
        EXPECT_EQ(statusReads(), polled) << "the wait is over";
    }
}

TEST_F(ProductionTest, RequestDuringTheStoreWaitRunsAfterIt)
{
    module->Set(0x09, 10119);
    module->ScriptStoreStatus({0, 0, 0, 2});
    Build();
    std::vector<int> results;
    auto resultItem = factory.Get<int>("SelfTestDisplayResults");
    // `changed` runs on every new value, so both runs' results are recorded in order.
    resultItem->changed = [&results](CoreData::Datum<int>&, const int& value) { results.push_back(value); };

    Request("20240315", "778899");
    Request("20240315", "1");
    // The wait needs the clock, so neither request has a result yet.
    EXPECT_TRUE(results.empty());
    clock.Advance(100);
    // The queued second run checks the identity stored by the first. Its scanned serial "1"
    // differs from 778899, which gives 3.
    EXPECT_EQ(results, (std::vector<int>{1, 3})) << "the second run checks the stored identity";
}

TEST_F(ProductionTest, MissingInputItemEscapes)
{
    coredata::test::LocalTestFactory caseFactory;
    // DeclareTestInputs is not called. The link is built without error, and the missing testDOM
    // and ScannedSerialNumber surface only when the trigger is written.
    DeclareLinkInputs(caseFactory, false);
    DisplayModuleI2C caseLink(module);
    EXPECT_THROW(caseFactory.Get<bool>("DisplayProdTest")->Write(true), CoreData::Factory::InvalidName);
}

TEST(DisplayModuleItems, EachItemItGetsMustExist)
{
    std::vector<std::string> names(std::begin(kLinkStrings), std::end(kLinkStrings));
    names.insert(names.end(), std::begin(kLinkInts), std::end(kLinkInts));
    names.push_back("DisplayI2C_Comm");
    for (const std::string& missing : names) {
        SCOPED_TRACE(missing);
        coredata::test::LocalTestFactory factory;
        coredata::test::VirtualClock clock;
        // Each of the six names is left out in turn, and the constructor must throw InvalidName.
        DeclareLinkInputs(factory, false, missing);
        EXPECT_THROW(DisplayModuleI2C link(std::make_shared<FakeDisplayModule>(0xA5)), CoreData::Factory::InvalidName);
    }
}

TEST(DisplayModuleSettings, ProtocolBytesFallBackWhenNotOneByte)
{
    // Only values from 0 to 255, written in decimal or with "0x", are taken. Out-of-range,
    // negative, bare hex and empty text fall back to 0xA5.
    const std::pair<const char*, int> cases[] = {{"0x3c", 0x3C}, {"60", 60},   {"0", 0},     {"255", 255},
                                                 {"256", 0xA5},  {"-1", 0xA5}, {"3c", 0xA5}, {"", 0xA5}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        setenv("COREDATA_DISPLAY_WRITE_GUARD", text, 1);
        EXPECT_EQ(kit::Settings::DisplayWriteGuardByte(), expected);
    }
    unsetenv("COREDATA_DISPLAY_WRITE_GUARD");
    EXPECT_EQ(kit::Settings::DisplayWriteGuardByte(), 0xA5);
    EXPECT_EQ(kit::Settings::DisplayKeepAliveByte(), 0x5A);
}

TEST(AnalogToVoltageConverter, ConvertsAndNotifies)
{
    auto item = std::make_shared<CoreData::DiscreteDatum<double>>();
    // 0.030078125 is 30.8 / 1024 V per count, with 0.5 as the change threshold. 400 counts give
    // 12.03125 V.
    AnalogToVoltageConverter converter(item, 0.5, 0.030078125);
    int notified = 0;
    converter.callback = [&notified] { ++notified; };

    converter.Update(400);
    EXPECT_DOUBLE_EQ(converter.Volts(), 12.03125);
    EXPECT_EQ(converter.ToRaw(), 400u);
    EXPECT_EQ(notified, 1);
    // 410 counts give 12.33203125 V, only 0.3 V above the last value, so no notification.
    converter.Update(410); // 0.3 V: below the threshold
    EXPECT_EQ(notified, 1);
    // A direct write to the item notifies. ToRaw clamps a negative value or NaN to 0 and an
    // oversized one to the unsigned maximum.
    item->Write(-3.0);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(converter.ToRaw(), 0u);
    item->Write(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(converter.ToRaw(), 0u);
    item->Write(1e300);
    EXPECT_EQ(converter.ToRaw(), std::numeric_limits<unsigned int>::max());
}

// The Linux backend on a root without an I2C adapter.
TEST(DisplayModuleOnLinux, MissingOrWrongDeviceIsLogged)
{
    struct Case {
        bool plainFile;
        const char* text;
    };
    const Case cases[] = {{false, "Unable to open I2C dev node."},
                          {true, "Unable to setup I2C slave communication."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        coredata::test::TempDir root;
        // COREDATA_ROOT relocates the device path. With no file present the open fails. An empty
        // plain file opens, but it cannot select the slave.
        setenv("COREDATA_ROOT", root.Path().c_str(), 1);
        if (c.plainFile) {
            std::filesystem::create_directories(root.Path() + "/dev");
            coredata::test::WriteFile(root.Path() + "/dev/i2c-1", "");
        }
        coredata::test::LocalTestFactory factory;
        coredata::test::VirtualClock clock;
        coredata::test::LogCapture log;
        DeclareLinkInputs(factory, true);
        {
            // The default constructor uses the Linux backend rather than a fake.
            DisplayModuleI2C link;
            EXPECT_EQ(log.Texts(LOG_ERR).at(0), c.text);
            log.Clear();
            clock.Advance(5000); // the item said the module answers: the poll runs, and fails
        }
        // After the clear, one poll logs five errors, one for each voltage register.
        EXPECT_EQ(log.Texts(LOG_ERR).size(), 5u);
        unsetenv("COREDATA_ROOT");
    }
}

} // namespace
