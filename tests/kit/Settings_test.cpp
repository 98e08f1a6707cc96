#include "kit/Settings.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"COREDATA_BUS_ADDRESS", "COREDATA_ROOT", "COREDATA_CAN0", "COREDATA_CAN1", "COREDATA_CAN_SIM_DIR", "COREDATA_HALT_COMMAND"})
            unsetenv(name);
    }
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
    setenv("COREDATA_ROOT", "/tmp/it's here", 1);
    setenv("COREDATA_BUS_ADDRESS", "unix:path=/x", 1);
    setenv("COREDATA_CAN0", "sim:a", 1);
    EXPECT_EQ(kit::Settings::Path("/8350/etc/config.db"), "/tmp/it's here/8350/etc/config.db");
    EXPECT_EQ(kit::Settings::BusAddress(), "unix:path=/x");
    EXPECT_EQ(kit::Settings::Can0(), "sim:a");
    // The root stays one shell word, whatever it holds.
    EXPECT_EQ(kit::Settings::FatalSystemErrorCommand(), "'/tmp/it'\\''s here/8350/rc/kelvquin' set bool FatalSystemError \"1\"");
}

} // namespace
