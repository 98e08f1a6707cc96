// SDO transfers of the controller against simulated CANopen nodes: expedited transfers
// per second and block-download payload bytes per second, in process and across
// processes over the simulated bus. Each figure is also given as a multiple of what a
// 1 Mbit/s bus allows at best: 3,703 expedited transfers/s (two frames each) and
// 7 bytes x 7,407 frames/s = 51,849 bytes/s of block payload.

#include "CAN/CANOpen/BlockSDO_Sequence.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/Interfaces/SimCanDevice.h"
#include "CAN/MappedConstant.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/TimerFactory.h"
#include "support/Process.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"
#include "tools/canopen-node-sim/InProcessBus.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <vector>

namespace {

using canopensim::IndexOrder;
using canopensim::InProcessBus;
using Bytes = std::vector<unsigned char>;

const double ExpeditedPerSecondAt1Mbit = 3703.0;
const double BlockBytesPerSecondAt1Mbit = 7.0 * 7407.0;
const std::size_t BlockLength = 64 * 1024;

class Source : public BlockSerializer {
public:
    Source() : data(BlockLength)
    {
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<unsigned char>(i * 7);
    }
    void Serialize(Bytes& out) override { out = data; }
    void Deserialize(Bytes&) override {}
    Bytes data;
};

class Sink : public MappedValue {
public:
    Sink() : MappedValue(32, true) {}
    void Assign(Bits& data, const timespec&) override { value = ExtractValue(data); }
    void Retrieve(Bits& data) override { InsertValue(data, value); }
    unsigned long value = 0;
};

// The controller's side in process: one sequence, the node's answers handed to it.
struct InProcess {
    InProcess()
    {
        bus.SetLogging(false);
        bus.Nodes().AddNode(9, IndexOrder::HighByteFirst, 3325481, 1234);
        bus.Nodes().BootAll();
    }
    void Run(SDO_Sequence& sequence)
    {
        sequence.Start([this](const CanMessage& frame) { return bus.Send(frame); }, timeout);
        bus.Pump([&sequence](const CanMessage& frame) {
            if (frame.m_Id == 0x589)
                sequence.HandleResponse(frame);
        });
    }

    coredata::test::VirtualClock clock;
    std::shared_ptr<CoreData::ITimer> timeout = CoreData::TimerFactory::Make(500, false);
    InProcessBus bus;
};

// Runs the sequence to its end once per iteration through the link.
template <typename Link>
void RunEach(benchmark::State& state, Link& link, SDO_Sequence& sequence)
{
    for (auto _ : state) {
        link.Run(sequence);
        if (!sequence.IsComplete())
            state.SkipWithError("transfer not finished");
        sequence.SetComplete(false);
    }
}

// Expedited transfers per second.
template <typename Link>
void Transfers(benchmark::State& state, Link& link, SDO_Sequence& sequence)
{
    RunEach(state, link, sequence);
    state.counters["transfers/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_1Mbit"] = benchmark::Counter(static_cast<double>(state.iterations()) / ExpeditedPerSecondAt1Mbit,
                                                   benchmark::Counter::kIsRate);
}

// Block payload bytes per second.
template <typename Link>
void BlockBytes(benchmark::State& state, Link& link, SDO_Sequence& sequence)
{
    RunEach(state, link, sequence);
    const double bytes = static_cast<double>(state.iterations()) * BlockLength;
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["x_1Mbit"] = benchmark::Counter(bytes / BlockBytesPerSecondAt1Mbit, benchmark::Counter::kIsRate);
}

std::shared_ptr<SDO_Sequence> SerialNumberUpload()
{
    auto sequence = SingleSDO_Sequence::CreateUpload(0x1018, 4, std::make_shared<Sink>(), false);
    sequence->SetNodeId(9);
    return sequence;
}

std::shared_ptr<SDO_Sequence> ProgramDownload()
{
    auto sequence = BlockSDO_Sequence::CreateDownload(0x1F50, std::make_shared<Source>(), CoreData::MakeFalseCondition(), false);
    sequence->SetNodeId(9);
    return sequence;
}

void BM_ExpeditedUploadInProcess(benchmark::State& state)
{
    InProcess link;
    Transfers(state, link, *SerialNumberUpload());
}
BENCHMARK(BM_ExpeditedUploadInProcess);

void BM_ExpeditedDownloadInProcess(benchmark::State& state)
{
    InProcess link;
    link.bus.Nodes().Node(9)->Objects().SetNumber(0x2000, 0, 0, 4);
    auto sequence = SingleSDO_Sequence::CreateDownload(0x2000, 0, MappedConstant::Create(32, 0x12345678), false);
    sequence->SetNodeId(9);
    Transfers(state, link, *sequence);
}
BENCHMARK(BM_ExpeditedDownloadInProcess);

// 64 KiB in blocks of the granted size (argument).
void BM_BlockDownload64KInProcess(benchmark::State& state)
{
    InProcess link;
    link.bus.Nodes().Node(9)->SetBlockSize(static_cast<unsigned>(state.range(0)));
    BlockBytes(state, link, *ProgramDownload());
}
BENCHMARK(BM_BlockDownload64KInProcess)->Arg(127)->Arg(10);

// What a receiver queue of 10 frames does to 64 KiB at the block size (argument): frames
// dropped per attempt, and whether the transfer finishes within 20 attempts.
void BM_BlockDownload64KTenFrameQueue(benchmark::State& state)
{
    InProcess link;
    link.bus.SetQueueLimit(10);
    link.bus.Nodes().Node(9)->SetBlockSize(static_cast<unsigned>(state.range(0)));
    auto sequence = ProgramDownload();
    int attempts = 0;
    for (auto _ : state) {
        attempts = 0;
        while (!sequence->IsComplete() && attempts < 20) {
            ++attempts;
            link.Run(*sequence);
            // An unanswered block ends by the controller's time-out; the node forgets the
            // broken transfer after its own.
            link.clock.Advance(500 + canopensim::SimulatedNode::TransferTimeout);
        }
        sequence->SetComplete(false);
    }
    state.counters["dropped/attempt"] =
        static_cast<double>(link.bus.Dropped()) / static_cast<double>(std::max<std::int64_t>(1, state.iterations() * attempts));
    state.counters["attempts"] = attempts;
    state.counters["finished"] = attempts < 20 || sequence->IsComplete() ? 1 : 0;
}
BENCHMARK(BM_BlockDownload64KTenFrameQueue)->Arg(127)->Arg(10)->Iterations(1);

// The same across processes: canopen-node-sim on a simulated bus, the controller's
// frames written and read through a bus peer of its own.
class AcrossProcesses {
public:
    AcrossProcesses()
    {
        setenv("COREDATA_CAN_SIM_DIR", m_Dir.Path().c_str(), 1);
        m_Bus = std::make_unique<kit::Interfaces::CAN::SimCanDevice>("bench");
        m_Node = std::make_unique<coredata::test::BackgroundProcess>(
            std::vector<std::string>{coredata::test::BuiltProgram("tools/canopen-node-sim/canopen-node-sim"), "sim:bench", "9"});
        // Joined once its boot-up arrives.
        can_frame frame;
        while (Read(frame, 5000) && frame.can_id != 0x709) {
        }
    }
    ~AcrossProcesses() { unsetenv("COREDATA_CAN_SIM_DIR"); }

    bool Read(can_frame& frame, int waitMilliseconds)
    {
        for (;;) {
            if (m_Bus->Read(frame) == kit::Interfaces::CAN::ICanDevice::ReadResult::Frame)
                return true;
            pollfd watched{m_Bus->Handle(), POLLIN, 0};
            if (poll(&watched, 1, waitMilliseconds) <= 0)
                return false;
        }
    }

    // Runs the sequence to its end; false when the node fell silent.
    bool Run(SDO_Sequence& sequence)
    {
        sequence.Start(
            [this](const CanMessage& message) {
                can_frame frame{};
                frame.can_id = message.m_Id;
                frame.can_dlc = 8;
                std::memcpy(frame.data, message.m_Data, 8);
                return m_Bus->Write(frame);
            },
            m_Timeout);
        can_frame frame;
        while (sequence.IsRunning()) {
            if (!Read(frame, 500)) {
                m_Clock.Advance(500);
                continue;
            }
            if (frame.can_id != 0x589)
                continue;
            CanMessage message;
            message.m_Id = frame.can_id;
            std::memcpy(message.m_Data, frame.data, 8);
            sequence.HandleResponse(message);
        }
        return sequence.IsComplete();
    }
    std::uint64_t Dropped() const { return m_Bus->DroppedFrames(); }

private:
    coredata::test::TempDir m_Dir;
    coredata::test::VirtualClock m_Clock;
    std::shared_ptr<CoreData::ITimer> m_Timeout = CoreData::TimerFactory::Make(500, false);
    std::unique_ptr<kit::Interfaces::CAN::SimCanDevice> m_Bus;
    std::unique_ptr<coredata::test::BackgroundProcess> m_Node;
};

void BM_ExpeditedUploadAcrossProcesses(benchmark::State& state)
{
    AcrossProcesses link;
    Transfers(state, link, *SerialNumberUpload());
}
BENCHMARK(BM_ExpeditedUploadAcrossProcesses)->UseRealTime();

void BM_BlockDownload64KAcrossProcesses(benchmark::State& state)
{
    AcrossProcesses link;
    BlockBytes(state, link, *ProgramDownload());
    state.counters["dropped"] = static_cast<double>(link.Dropped());
}
BENCHMARK(BM_BlockDownload64KAcrossProcesses)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
