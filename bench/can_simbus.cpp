// The simulated CAN bus between two processes: frames per second one way, and the
// latency from a send to the moment the other process has read the frame.

#include "CAN/Interfaces/SimCanDevice.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using kit::Interfaces::CAN::ICanDevice;
using kit::Interfaces::CAN::SimCanDevice;

// Frames between the benchmark and its partner process.
enum : canid_t {
    kHello = 0x700,     // partner -> benchmark: joined
    kStamped = 0x181,   // benchmark -> partner: send time; answered with kRead and the read time
    kRead = 0x182,
    kCounted = 0x281,   // benchmark -> partner: only counted
    kBatchEnd = 0x282,  // benchmark -> partner: answered with kBatchCount and the count so far
    kBatchCount = 0x283,
    kQuit = 0x7FF,
};

const char kBus[] = "bench";

std::uint64_t NowNs()
{
    timespec now;
    // CLOCK_MONOTONIC is system-wide, so the stamp taken by the partner process and the one taken
    // here can be subtracted directly.
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

can_frame Frame(canid_t id, std::uint64_t value = 0)
{
    can_frame frame{};
    frame.can_id = id;
    frame.can_dlc = 8;
    // The 64-bit value fills all eight data bytes in native byte order; both ends are this same
    // program on the same machine, so Value reads it back unchanged.
    std::memcpy(frame.data, &value, 8);
    return frame;
}

std::uint64_t Value(const can_frame& frame)
{
    std::uint64_t value;
    std::memcpy(&value, frame.data, 8);
    return value;
}

// Blocks until a frame with the identifier arrives (other frames are skipped).
bool Await(SimCanDevice& bus, canid_t id, can_frame& frame)
{
    // A Read result that is neither Frame nor Failed means nothing is queued, so the handle is
    // polled for up to 5 s; a poll timeout or error ends the wait with false.
    for (;;) {
        auto result = bus.Read(frame);
        if (result == ICanDevice::ReadResult::Failed)
            return false;
        if (result == ICanDevice::ReadResult::Frame) {
            if (frame.can_id == id)
                return true;
            // Frames with other identifiers are consumed and lost, not kept for a later Await.
            continue;
        }
        pollfd watched{bus.Handle(), POLLIN, 0};
        if (poll(&watched, 1, 5000) <= 0)
            return false;
    }
}

[[noreturn]] void Partner()
{
    SimCanDevice bus(kBus);
    bus.Write(Frame(kHello));
    std::uint64_t counted = 0;
    can_frame frame;
    for (;;) {
        pollfd watched{bus.Handle(), POLLIN, 0};
        // If no frame arrives for 10 s, the partner exits with status 1 on its own.
        if (poll(&watched, 1, 10000) <= 0)
            _exit(1);
        // Every queued frame is drained before the next poll, because one poll wake-up may cover
        // many frames.
        while (bus.Read(frame) == ICanDevice::ReadResult::Frame) {
            switch (frame.can_id) {
            case kStamped:
                bus.Write(Frame(kRead, NowNs()));
                break;
            case kCounted:
                ++counted;
                break;
            case kBatchEnd:
                bus.Write(Frame(kBatchCount, counted));
                break;
            case kQuit:
                // _exit ends the forked child without running the destructors and exit handlers it
                // inherited from the parent.
                _exit(0);
            default:
                break;
            }
        }
    }
}

// Points at the device owned by main while the benchmarks run, and is null otherwise.
SimCanDevice* gBus = nullptr;

void BM_SimBusOneWayThroughput(benchmark::State& state)
{
    const std::uint64_t batch = static_cast<std::uint64_t>(state.range(0));
    can_frame answer;
    // The partner's count carries over from earlier runs of this benchmark, so the current count
    // is fetched first as the baseline.
    gBus->Write(Frame(kBatchEnd));
    if (!Await(*gBus, kBatchCount, answer)) {
        state.SkipWithError("partner silent");
        return;
    }
    std::uint64_t expected = Value(answer);
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < batch; ++i)
            gBus->Write(Frame(kCounted, i));
        gBus->Write(Frame(kBatchEnd));
        if (!Await(*gBus, kBatchCount, answer)) {
            state.SkipWithError("partner silent");
            return;
        }
        expected += batch;
        // For example, a baseline of 3000 and a batch of 1000 expects 4000 after the first
        // iteration; any other count, or any frame this peer dropped, stops the run.
        if (Value(answer) != expected || gBus->DroppedFrames() != 0) {
            state.SkipWithError("frames lost");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * batch));
    // kIsRate divides the frame total by the elapsed time, giving frames per second.
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations() * batch), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimBusOneWayThroughput)->Arg(1000)->UseRealTime();

void BM_SimBusLatency(benchmark::State& state)
{
    std::vector<double> oneWay, roundTrip;
    can_frame answer;
    for (auto _ : state) {
        const std::uint64_t sent = NowNs();
        gBus->Write(Frame(kStamped, sent));
        if (!Await(*gBus, kRead, answer)) {
            state.SkipWithError("partner silent");
            return;
        }
        const std::uint64_t back = NowNs();
        // The partner's read stamp minus the send stamp, turned from ns into µs: sent at 1,000,000
        // ns and read at 1,012,000 ns gives 12 µs.
        oneWay.push_back(static_cast<double>(Value(answer) - sent) / 1000.0);
        roundTrip.push_back(static_cast<double>(back - sent) / 1000.0);
    }
    auto median = [](std::vector<double>& values) {
        // nth_element only partly orders the values; for an even count it picks the upper of the
        // two middle values.
        std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
        return values[values.size() / 2];
    };
    state.counters["p50_one_way_us"] = median(oneWay);
    state.counters["p50_round_trip_us"] = median(roundTrip);
}
BENCHMARK(BM_SimBusLatency)->UseRealTime();

// Two peers of one process, for comparison: the cost of the bus without a process switch.
void BM_SimBusInProcess(benchmark::State& state)
{
    // The bus name differs from kBus, so the partner process never sees these frames.
    SimCanDevice sender("inprocess"), receiver("inprocess");
    can_frame frame = Frame(kCounted), read;
    for (auto _ : state) {
        sender.Write(frame);
        // The frame must be readable as soon as Write returns; there is no poll in between, so
        // anything else counts as lost.
        if (receiver.Read(read) != ICanDevice::ReadResult::Frame) {
            state.SkipWithError("frame lost");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SimBusInProcess);

} // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/coredata-bench-can-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    // Set before the device is opened and before fork, so both processes find the bus under the
    // same folder.
    setenv("COREDATA_CAN_SIM_DIR", folder, 1);
    int status = 1;
    {
        SimCanDevice bus(kBus);
        gBus = &bus;
        pid_t partner = fork();
        // Partner never returns, so the child never reaches the code below.
        if (partner == 0)
            Partner();
        can_frame hello;
        // A failed fork (-1) skips the benchmarks and leaves status at 1.
        if (partner > 0 && Await(bus, kHello, hello)) {
            benchmark::Initialize(&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            status = 0;
        }
        // kQuit is sent even after a failure, so a running partner exits and waitpid can reap it.
        bus.Write(Frame(kQuit));
        if (partner > 0)
            waitpid(partner, nullptr, 0);
        gBus = nullptr;
    }
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, and that failure is
    // ignored.
    std::filesystem::remove_all(folder, ignored);
    return status;
}
