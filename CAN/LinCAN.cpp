#include "CAN/LinCAN.h"

#include "CoreData/DBus/Watch.h"
#include "CoreData/TimeFunctions.h"
#include "kit/Log.h"

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <time.h>
#include <utility>

namespace {

std::unique_ptr<kit::Interfaces::CAN::ICanDevice> OpenDevice(const std::string& device)
{
    try {
        return kit::Interfaces::CAN::ICanDevice::Open(device);
    } catch (const std::exception& e) {
        kit::Log::Error(e.what());
        throw std::runtime_error("LinCAN: error opening " + device);
    }
}

} // namespace

LinCAN::LinCAN(const std::string& device) : LinCAN(device, OpenDevice(device)) {}

LinCAN::LinCAN(std::string name, std::unique_ptr<kit::Interfaces::CAN::ICanDevice> device)
    : m_Device(std::move(name)), m_Handle(std::move(device))
{
    m_Watch = CoreData::DBus::Watch::CreateInput(Handle());
    m_Watch->handler = [this](CoreData::IWatch&) { HandleNewMessage(); };
}

LinCAN::~LinCAN() = default;

can_frame LinCAN::RawFrame(const CanMessage& frame)
{
    can_frame raw{};
    raw.can_id = frame.m_Id > CAN_SFF_MASK ? ((frame.m_Id & CAN_EFF_MASK) | CAN_EFF_FLAG) : frame.m_Id;
    raw.can_dlc = 8;
    std::memcpy(raw.data, frame.m_Data, 8);
    return raw;
}

namespace {

// Set once the process's last frames are due; the sends under way on any thread.
std::atomic<bool> SendsHeld{false};
std::atomic<unsigned> SendsUnderWay{0};
// Set once a stop is under way: the port frames go out with every port at 0 only.
std::atomic<bool> PortsHeldAtZero{false};

// This thread's Send is between its look at the holds and the end of its write; the
// ports' zeros that a stop's handler, come meanwhile on this thread, left to it.
using Zeros = void (*)() noexcept;
thread_local std::atomic<bool> Sending{false};
thread_local std::atomic<Zeros> ZerosAfterSend{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free &&
                  std::atomic<Zeros>::is_always_lock_free,
              "HoldSends, HoldPortsAtZero and PutPortsAtZero run in signal handlers");

} // namespace

bool LinCAN::Send(const CanMessage& frame)
{
    // Marked under way before the hold is looked at: HoldSends, which sets the hold
    // before it looks at the sends under way, either finds this one or is found here.
    ++SendsUnderWay;
    const can_frame raw = RawFrame(frame);
    const bool heldBefore = PortsHeldAtZero.load();
    Sending = true;
    const bool sent = !SendsHeld.load() && !HeldAtZero(raw) && m_Handle->Write(raw);
    Sending = false;
    if (const Zeros zeros = ZerosAfterSend.exchange(nullptr)) {
        // A stop's handler came during the write, on this thread: its zeros follow the frame.
        zeros();
    } else if (sent && !heldBefore && HeldAtZero(raw)) {
        // The ports were held at 0 on another thread while the frame went, and its zeros
        // may have gone before it: this port frame goes again with every port at 0.
        can_frame zero = raw;
        std::memset(zero.data, 0, sizeof zero.data);
        m_Handle->Write(zero);
    }
    --SendsUnderWay;
    return sent;
}

bool LinCAN::HeldAtZero(const can_frame& frame) const noexcept
{
    if (!PortsHeldAtZero.load(std::memory_order_relaxed) || (frame.can_id & CAN_EFF_FLAG))
        return false;
    const canid_t id = frame.can_id & CAN_SFF_MASK;
    if (!(m_PortIds[id / 32].load(std::memory_order_relaxed) & (1u << (id % 32))))
        return false;
    for (const unsigned char byte : frame.data)
        if (byte != 0)
            return true;
    return false;
}

void LinCAN::SetPortFrames(const can_frame* frames, std::size_t count)
{
    std::array<std::uint32_t, PortIdWords> ids{};
    for (std::size_t i = 0; i < count; ++i)
        if (!(frames[i].can_id & CAN_EFF_FLAG)) {
            const canid_t id = frames[i].can_id & CAN_SFF_MASK;
            ids[id / 32] |= 1u << (id % 32);
        }
    for (std::size_t word = 0; word < PortIdWords; ++word)
        m_PortIds[word].store(ids[word], std::memory_order_relaxed);
}

void LinCAN::HoldPortsAtZero() noexcept
{
    PortsHeldAtZero.store(true);
}

void LinCAN::PutPortsAtZero(Zeros zeros) noexcept
{
    HoldPortsAtZero();
    if (!zeros)
        return;
    // A handler that interrupted a Send of its thread returns to that Send's write.
    if (Sending.load())
        ZerosAfterSend.store(zeros);
    else
        zeros();
}

void LinCAN::HoldSends() noexcept
{
    SendsHeld.store(true);
    // A send is one non-blocking write; one on a thread that does not run on (stopped
    // in a debugger) is not waited for beyond a second.
    const timespec pause{0, 100000};
    for (int looks = 0; SendsUnderWay.load() != 0 && looks < 10000; ++looks)
        nanosleep(&pause, nullptr);
}

bool LinCAN::SendUrgently(const can_frame* frames, std::size_t count) const noexcept
{
    return m_Handle->WriteUrgently(frames, count);
}

bool LinCAN::Receive(CanMessage& frame)
{
    can_frame raw{};
    timespec reached{};
    auto result = m_Handle->Read(raw, reached);
    clock_gettime(CLOCK_MONOTONIC, &frame.m_Timestamp);
    if (result != kit::Interfaces::CAN::ICanDevice::ReadResult::Frame) {
        SayDrops();
        return false;
    }
    if (frame.m_Timestamp > reached)
        frame.m_Timestamp = reached > m_LastStamp ? reached : m_LastStamp;
    m_LastStamp = frame.m_Timestamp;
    if (raw.can_id & CAN_ERR_FLAG) {
        kit::Log::Warning("LinCAN: error frame 0x%08x on %s", static_cast<unsigned>(raw.can_id & CAN_ERR_MASK), m_Device.c_str());
        return false;
    }
    frame.m_Id = raw.can_id & ((raw.can_id & CAN_EFF_FLAG) ? CAN_EFF_MASK : CAN_SFF_MASK);
    // The data bytes as delivered, whatever the frame's length; the length tells how
    // many of them the frame carried.
    std::memcpy(frame.m_Data, raw.data, 8);
    frame.m_Length = raw.can_dlc < CAN_MAX_DLEN ? raw.can_dlc : CAN_MAX_DLEN;
    return true;
}

// Once what waited is read: the frames dropped meanwhile, in one line.
void LinCAN::SayDrops()
{
    const std::uint64_t drops = m_Handle->ReceiveDrops();
    if (drops == m_DropsSaid)
        return;
    kit::Log::Warning("LinCAN: %llu frames dropped on %s: its receive queue was full (the program was held up); "
                      "the counters' steps over them are read with the next frames",
                      static_cast<unsigned long long>(drops - m_DropsSaid), m_Device.c_str());
    m_DropsSaid = drops;
}

int LinCAN::Handle() const { return m_Handle->Handle(); }

void LinCAN::HandleNewMessage() { OnReady(); }
