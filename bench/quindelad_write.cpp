// Writes to `quindelad` against the bus's own floor: the same client, on the
// same bus daemon, calling a minimal echo object written on the plain C
// library. Prints writes per second and the p50/p99 latency of each call kind,
// then the ratio of each rate to the echo rate.
#include "support/DBusDaemon.h"
#include "support/Process.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"

#include <benchmark/benchmark.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace coredata::test;

const char* const EchoName = "com.quillanverto.BenchEcho";
const char* const Store = "com.quillanverto.CoreData";

// The echo object: answers every method call with an empty return. Runs in
// its own process, as the server does, until the bus goes away.
[[noreturn]] void RunEcho(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    if (!connection || !dbus_bus_register(connection, &error) ||
        dbus_bus_request_name(connection, EchoName, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
        _exit(1);
    // The server raises its priority to the same level.
    int priority = nice(-18);
    (void)priority;
    while (dbus_connection_read_write(connection, -1)) {
        while (DBusMessage* message = dbus_connection_pop_message(connection)) {
            if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
                DBusMessage* reply = dbus_message_new_method_return(message);
                dbus_connection_send(connection, reply, nullptr);
                dbus_message_unref(reply);
            }
            dbus_message_unref(message);
        }
    }
    _exit(0);
}

struct Figures {
    double callsPerSecond = 0;
    double p50 = 0;
    double p99 = 0;
};

// Everything the benchmarks share, made once.
struct Bench {
    DBusDaemon bus;
    pid_t echo = -1;
    std::unique_ptr<QuindeladProcess> server;
    std::unique_ptr<RawBusClient> client;
    std::map<std::string, Figures> figures;
    double serverCpuPerCall = 0;
    double echoCpuPerCall = 0;

    Bench()
    {
        echo = fork();
        if (echo == 0)
            RunEcho(bus.Address());
        server = std::make_unique<QuindeladProcess>(bus.Address());
        client = std::make_unique<RawBusClient>(bus.Address());
        bool echoUp = WaitUntil([&] {
            return !client->Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                                 {WireArg::String(EchoName)})
                        .error;
        });
        if (!echoUp)
            throw std::runtime_error("echo object did not start");
    }
    ~Bench()
    {
        client.reset();
        server.reset();
        kill(echo, SIGTERM);
        waitpid(echo, nullptr, 0);
    }

    void Declare(const std::string& word, const std::string& name, const WireArg& value)
    {
        BusReply reply = client->Call(Store, "/com/quillanverto/CoreData/Control", "com.quillanverto.CoreData.ServerControl",
                                      "Declare" + word + "Datum", {WireArg::String(name), value});
        if (reply.error)
            throw std::runtime_error("declare refused: " + reply.errorMessage);
    }
};

Bench* bench = nullptr;

DBusMessage* MakeCall(const char* destination, const std::string& path, const std::string& interface, const char* member,
                      const std::vector<WireArg>& args)
{
    DBusMessage* call = dbus_message_new_method_call(destination, path.c_str(), interface.c_str(), member);
    DBusMessageIter iter;
    dbus_message_iter_init_append(call, &iter);
    for (const auto& arg : args)
        arg.AppendTo(&iter);
    return call;
}

WireArg DeviceList(int count)
{
    std::vector<WireArg> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(WireArg::Struct({WireArg::Int32(2301 + i), WireArg::Int32(100000 + i), WireArg::Int32(i % 4),
                                           WireArg::Int32(10 + i), WireArg::Int32(0x11), WireArg::String("module " + std::to_string(i)),
                                           WireArg::Array("i", {WireArg::Int32(i), WireArg::Int32(2 * i), WireArg::Int32(3 * i)})}));
    return WireArg::Array("(iiiiisai)", devices);
}

// CPU time a process has used so far, in microseconds.
double CpuMicros(pid_t pid)
{
    std::FILE* file = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!file)
        return 0;
    char buffer[1024] = {};
    std::size_t length = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    // The fields after the command name in parentheses; user and system time are the 12th and 13th.
    const char* rest = std::strrchr(buffer, ')');
    unsigned long user = 0, system = 0;
    if (length == 0 || !rest ||
        std::sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return 0;
    return 1e6 * static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Kind {
    std::string label;
    DBusMessage* prototype;
    std::vector<double> micros;
};

// One blocking call; the prototype is copied outside the timing.
double TimedCall(DBusConnection* connection, DBusMessage* prototype)
{
    DBusMessage* call = dbus_message_copy(prototype);
    auto start = std::chrono::steady_clock::now();
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(connection, call, -1, nullptr);
    auto end = std::chrono::steady_clock::now();
    bool ok = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
    if (reply)
        dbus_message_unref(reply);
    dbus_message_unref(call);
    if (!ok)
        throw std::runtime_error("call failed");
    return std::chrono::duration<double, std::micro>(end - start).count();
}

Figures Summary(std::vector<double> micros)
{
    double total = 0;
    for (double m : micros)
        total += m;
    std::sort(micros.begin(), micros.end());
    Figures f;
    f.callsPerSecond = 1e6 * static_cast<double>(micros.size()) / total;
    f.p50 = micros[micros.size() / 2];
    f.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    return f;
}

// Each iteration makes one call of every kind in turn, so that all kinds meet
// the same load on the machine and their ratio holds even when it changes.
void Interleaved(benchmark::State& state)
{
    bench->Declare("Int32", "BenchInt", WireArg::Int32(0));
    bench->Declare("RegisteredDeviceList", "BenchDevices", DeviceList(30));
    std::vector<Kind> kinds{
        {"echo ping", MakeCall(EchoName, "/Echo", "com.quillanverto.BenchEcho", "Ping", {}), {}},
        {"quindelad Ping",
         MakeCall(Store, "/com/quillanverto/CoreData/Control", "com.quillanverto.CoreData.ServerControl", "Ping", {}), {}},
        {"Write int",
         MakeCall(Store, "/com/quillanverto/CoreData/Datum/BenchInt", "com.quillanverto.CoreData.Int32Datum", "Write",
                  {WireArg::Int32(42)}),
         {}},
        {"Write 30 devices",
         MakeCall(Store, "/com/quillanverto/CoreData/Datum/BenchDevices", "com.quillanverto.CoreData.RegisteredDeviceListDatum",
                  "Write", {DeviceList(30)}),
         {}},
    };
    DBusConnection* connection = bench->client->Connection();
    pid_t server = bench->server->Process().Pid();
    double serverCpu = CpuMicros(server);
    double echoCpu = CpuMicros(bench->echo);
    for (auto _ : state)
        for (auto& kind : kinds)
            kind.micros.push_back(TimedCall(connection, kind.prototype));
    // CPU per answered call, which the load of the machine changes far less than the latency.
    auto iterations = static_cast<double>(state.iterations());
    bench->serverCpuPerCall = (CpuMicros(server) - serverCpu) / (3 * iterations);
    bench->echoCpuPerCall = (CpuMicros(bench->echo) - echoCpu) / iterations;
    for (auto& kind : kinds) {
        dbus_message_unref(kind.prototype);
        Figures f = Summary(kind.micros);
        bench->figures[kind.label] = f;
        std::string key = kind.label;
        std::replace(key.begin(), key.end(), ' ', '_');
        state.counters[key + "_per_s"] = f.callsPerSecond;
        state.counters[key + "_p50_us"] = f.p50;
        state.counters[key + "_p99_us"] = f.p99;
    }
}

BENCHMARK(Interleaved)->Iterations(20000)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Bench shared;
    bench = &shared;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto echo = shared.figures.find("echo ping");
    if (echo == shared.figures.end())
        return 0;
    // The median ratio is the steadier one on a busy machine.
    std::printf("\n%-18s %10s %9s %9s %12s %12s\n", "call", "calls/s", "p50 us", "p99 us", "rate / echo", "echo p50 / p50");
    for (const auto& [label, f] : shared.figures)
        std::printf("%-18s %10.0f %9.1f %9.1f %12.2f %12.2f\n", label.c_str(), f.callsPerSecond, f.p50, f.p99,
                    f.callsPerSecond / echo->second.callsPerSecond, echo->second.p50 / f.p50);
    std::printf("CPU per call: quindelad %.1f us (its three kinds together), echo object %.1f us\n",
                shared.serverCpuPerCall, shared.echoCpuPerCall);
    return 0;
}
