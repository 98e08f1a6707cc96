/*
 * Checks what kit::Settings returns: its built-in values when no COREDATA_ variable is set,
 * overrides taken from the environment, and how the J1939 log limit text is read. The fixture
 * unsets each variable these tests set, both before and after every test, so a value from the
 * shell or from an earlier test never reaches a later one.
 */
#include "kit/Settings.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"COREDATA_BUS_ADDRESS", "COREDATA_ROOT", "COREDATA_CAN0", "COREDATA_CAN1", "COREDATA_CAN_SIM_DIR", "COREDATA_HALT_COMMAND",
                                 "COREDATA_J1939_LOG_LIMIT"})
            unsetenv(name);
    }
    // Reusing SetUp clears whatever a test set, so the next test starts from the built-in values.
    void TearDown() override { SetUp(); }
};

TEST_F(SettingsTest, BuiltInValues)
{
    EXPECT_EQ(kit::Settings::BusAddress(), "unix:path=/tmp/coredata-dbus");
    EXPECT_EQ(kit::Settings::Path("/8350/etc/config.db"), "/8350/etc/config.db");
    EXPECT_EQ(kit::Settings::Can0(), "socketcan:can0");
    EXPECT_EQ(kit::Settings::Can1(), "socketcan:can1");
    EXPECT_EQ(kit::Settings::CanSimDir(), "/tmp/coredata-can");
    EXPECT_EQ(kit::Settings::HaltCommand(), "init 0");
    EXPECT_EQ(kit::Settings::FatalSystemErrorCommand(), "'/8350/rc/kelvquin' set bool FatalSystemError \"1\"");
}

TEST_F(SettingsTest, EnvironmentOverrides)
{
    // The root holds a space and an apostrophe: Path prefixes it unchanged, while the shell
    // command must keep it one word.
    setenv("COREDATA_ROOT", "/tmp/it's here", 1);
    setenv("COREDATA_BUS_ADDRESS", "unix:path=/x", 1);
    setenv("COREDATA_CAN0", "sim:a", 1);
    EXPECT_EQ(kit::Settings::Path("/8350/etc/config.db"), "/tmp/it's here/8350/etc/config.db");
    EXPECT_EQ(kit::Settings::BusAddress(), "unix:path=/x");
    EXPECT_EQ(kit::Settings::Can0(), "sim:a");
    // The root stays one shell word, whatever it holds.
    EXPECT_EQ(kit::Settings::FatalSystemErrorCommand(), "'/tmp/it'\\''s here/8350/rc/kelvquin' set bool FatalSystemError \"1\"");
}

TEST_F(SettingsTest, J1939LogLimitIsAPositiveNumberOfBytesOrTheBuiltIn16MiB)
{
    const std::uint64_t builtIn = 16u * 1024 * 1024;
    EXPECT_EQ(kit::Settings::J1939LogLimit(), builtIn);
    // Only plain decimal digits above zero are taken. Empty text, zero, a sign, spaces, a suffix,
    // hex or a value past 64 bits gives the built-in limit, while 4294967296 shows that values
    // past 32 bits are kept.
    struct Case {
        const char* text;
        std::uint64_t limit;
    } cases[] = {
        {"1000", 1000}, {"1", 1}, {"4294967296", 4294967296u}, {"", builtIn},  {"0", builtIn}, {"-5", builtIn},
        {"+5", builtIn}, {" 5", builtIn}, {"5 ", builtIn}, {"12k", builtIn}, {"0x10", builtIn},
        {"99999999999999999999999", builtIn},
    };
    // Each case overwrites the variable, so it needs no unset between cases.
    for (const Case& c : cases) {
        setenv("COREDATA_J1939_LOG_LIMIT", c.text, 1);
        EXPECT_EQ(kit::Settings::J1939LogLimit(), c.limit) << '"' << c.text << '"';
    }
}

} // namespace
