// The data-store client library against `quindelad`, next to a raw libdbus client
// on the same bus and server. Every iteration times the client's operation and the
// raw ones back to back, so that the load of the machine weighs on both alike:
//
//   WriteChanged/<proxies>  a write through a handle until its "Changed" is back in
//                           the handle, the writer holding 10 or 2,000 item proxies;
//                           beside it a raw "Ping" round trip and a raw "Write" whose
//                           "Changed" comes before the reply
//   DeclareAndGet           declare and first get of a new item, beside a raw "Ping"
//
// Counters: per_s and p50/p99 (microseconds) of each; rate_vs_ping and
// rate_vs_raw_write, the client's rate over the raw one (medians); in_round_trips,
// the client's time in raw round trips; daemon_cpu_us, the bus daemon's CPU time
// per iteration.
#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/Factory.h"

#include "support/DBusDaemon.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace coredata::test;
using Clock = std::chrono::steady_clock;

const std::string Service = "com.quillanverto.CoreData";
const std::string Root = "/com/quillanverto/CoreData";

// One bus, one server and one client for the whole run: the client's proxy
// tables belong to the process.
struct World {
    World() : server(daemon.Address()), raw(daemon.Address())
    {
        setenv("COREDATA_BUS_ADDRESS", daemon.Address().c_str(), 1);
        client = std::make_unique<CoreData::DBus::StandaloneDataClient>();
        raw.Call(Service, Root + "/Control", Service + ".ServerControl", "DeclareInt32Datum",
                 {WireArg::String("RawItem"), WireArg::Int32(0)});
        raw.AddMatch("type='signal',path='" + Root + "/Datum/RawItem',member='Changed'");
    }

    void Ping() { raw.Call(Service, Root + "/Control", Service + ".ServerControl", "Ping"); }
    void RawWrite(int value)
    {
        raw.Call(Service, Root + "/Datum/RawItem", Service + ".Int32Datum", "Write", {WireArg::Int32(value)});
        raw.TakeSignals();
    }

    DBusDaemon daemon;
    QuindeladProcess server;
    RawBusClient raw;
    std::unique_ptr<CoreData::DBus::StandaloneDataClient> client;
    std::vector<std::shared_ptr<CoreData::Datum<int>>> held;
    int declared = 0;
};

World& TheWorld()
{
    static World world;
    return world;
}

// CPU time used so far by another process, in microseconds.
double ProcessCpuUs(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    return ticks * 1e6 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Times of one kind of operation, in microseconds.
class Times {
public:
    template <typename F>
    void Time(F&& operation)
    {
        auto start = Clock::now();
        operation();
        times_.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    double At(double quantile)
    {
        std::sort(times_.begin(), times_.end());
        return times_.empty() ? 0 : times_[static_cast<std::size_t>(quantile * (times_.size() - 1))];
    }
    void Report(benchmark::State& state, const std::string& name)
    {
        state.counters[name + "_per_s"] = 1e6 / At(0.5);
        state.counters[name + "_p50_us"] = At(0.5);
        state.counters[name + "_p99_us"] = At(0.99);
    }

private:
    std::vector<double> times_;
};

void WriteChanged(benchmark::State& state)
{
    World& world = TheWorld();
    CoreData::Factory& factory = *world.client->GetFactory();
    const int proxies = static_cast<int>(state.range(0));
    while (static_cast<int>(world.held.size()) < proxies)
        world.held.push_back(factory.Declare<int>("Held_" + std::to_string(world.held.size()), 0));
    auto item = world.held.front();
    int value = item->Read();
    int calls = 0;
    item->changed = [&](CoreData::Datum<int>&, const int&) {
        if (++calls == 2) // the write's own call, then the echo
            world.client->Leave();
    };
    Times client, ping, rawWrite;
    double daemonCpu = ProcessCpuUs(world.daemon.Pid());
    for (auto _ : state) {
        client.Time([&] {
            calls = 0;
            item->Write(++value);
            world.client->Enter();
        });
        ping.Time([&] { world.Ping(); });
        rawWrite.Time([&] { world.RawWrite(value); });
    }
    item->changed = nullptr;
    state.counters["proxies"] = proxies;
    state.counters["daemon_cpu_us"] = (ProcessCpuUs(world.daemon.Pid()) - daemonCpu) / static_cast<double>(state.iterations());
    client.Report(state, "client");
    ping.Report(state, "ping");
    rawWrite.Report(state, "raw_write");
    state.counters["rate_vs_ping"] = ping.At(0.5) / client.At(0.5);
    state.counters["rate_vs_raw_write"] = rawWrite.At(0.5) / client.At(0.5);
}

void DeclareAndGet(benchmark::State& state)
{
    World& world = TheWorld();
    CoreData::Factory& factory = *world.client->GetFactory();
    Times client, declare, get, ping;
    for (auto _ : state) {
        std::string name = "New_" + std::to_string(world.declared++);
        client.Time([&] {
            declare.Time([&] { factory.DeclareInt32Datum(name, 1); });
            get.Time([&] { benchmark::DoNotOptimize(factory.Get<int>(name)); });
        });
        ping.Time([&] { world.Ping(); });
    }
    client.Report(state, "client");
    ping.Report(state, "ping");
    state.counters["in_round_trips"] = client.At(0.5) / ping.At(0.5);
    state.counters["declare_in_round_trips"] = declare.At(0.5) / ping.At(0.5);
    state.counters["get_in_round_trips"] = get.At(0.5) / ping.At(0.5);
}

BENCHMARK(WriteChanged)->Arg(10)->Arg(2000)->Iterations(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(DeclareAndGet)->Iterations(3000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
