// The CANopen start-up on the virtual clock: from the LSS set-up's connection to every
// module of a truck configured (its node heard and its configuration list complete),
// with 2 x 20-port, 2 x 10-port and 2 RX27 modules paired by LSS from the pool and one
// module of every other kind, all devices fresh from the factory at their default ids.
// Counters: the virtual time taken, the LSS requests and the SDO requests sent, and the
// LSS requests per paired device (goal: at most 6).

#include "support/LssNetworkRig.h"

#include <benchmark/benchmark.h>

namespace {

using coredata::test::LssNetworkRig;

constexpr unsigned TwentyPort = 57203, TenPort = 3306417, RX27 = 3302659;

void BM_LssStartupToEveryModuleConfigured(benchmark::State& state)
{
    double virtualMilliseconds = 0, lssFrames = 0, sdoFrames = 0;
    int timedOut = 0;
    for (auto _ : state) {
        coredata::test::LocalTestFactory factory;
        factory.Declare<bool>("FatalSystemError", false);
        factory.SeedExternalItems();
        LssNetworkRig rig(factory);
        std::uint32_t serial = 7000;
        for (const char* item : {"TwentyPort_PairingInfo", "TenPort_PairingInfo", "RX27_PairingInfo"}) {
            rig.Pair(item, {{serial + 1, 1}, {serial + 2, 2}});
            serial += 10;
        }
        rig.m_Bus.SetLogging(true);
        rig.Configure({{TwentyPort, 1}, {TwentyPort, 2}, {TenPort, 1}, {TenPort, 2}, {RX27, 1}, {RX27, 2},
                       {3319085, 1}, {57241, 1}, {57268, 1}, {738120, 1}});
        serial = 7000;
        for (unsigned part : {TwentyPort, TenPort, RX27}) {
            rig.AddDevice(part, serial + 1);
            rig.AddDevice(part, serial + 2);
            serial += 10;
        }
        for (unsigned part : {3319085u, 57241u, 57268u, 738120u, 3324476u, 3308732u, 3325481u})
            rig.AddDevice(part, 9000 + part % 1000);
        const std::int64_t start = rig.m_Clock.NowMilliseconds();
        while (!rig.AllConfigured() && rig.m_Clock.NowMilliseconds() - start < 60000)
            rig.Run(10);
        timedOut += rig.AllConfigured() ? 0 : 1;
        virtualMilliseconds = static_cast<double>(rig.m_Clock.NowMilliseconds() - start);
        lssFrames = sdoFrames = 0;
        for (const CanMessage& frame : rig.m_Bus.Log()) {
            lssFrames += frame.m_Id == 0x7E5;
            sdoFrames += frame.m_Id > 0x600 && frame.m_Id <= 0x67F;
        }
    }
    state.counters["virtual_ms_to_all_configured"] = virtualMilliseconds;
    state.counters["lss_requests"] = lssFrames;
    state.counters["lss_requests_per_paired_device"] = lssFrames / 6;
    state.counters["sdo_requests"] = sdoFrames;
    state.counters["runs_not_configured_in_60s"] = timedOut;
}
BENCHMARK(BM_LssStartupToEveryModuleConfigured)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
