/*
 * Checks that a LinCAN bus cannot open unless the default DBus main loop is the dispatcher:
 * construction throws the watch's runtime_error.
 */
#include "CAN/LinCAN.h"

#include "SimBusFixture.h"

#include <stdexcept>

namespace {

class LinCANWatch : public cantest::SimBusTest {};

TEST_F(LinCANWatch, BusNeedsTheDefaultMainLoopAndClosesItsDeviceWithoutIt)
{
    ::DBus::default_dispatcher = nullptr;
    try {
        LinCAN bus("sim:can0");
        FAIL() << "opened without a main loop";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Cannot use a CoreData::DBus::Watch with a DBus dispatcher that is not derived from DBus::DefaultMainLoop.");
    }
    // No peer remains, so the device opened before the throw was closed again.
    EXPECT_EQ(PeerCount("can0"), 0);
}

} // namespace
