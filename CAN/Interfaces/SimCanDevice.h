#pragma once

#include "CAN/Interfaces/ICanDevice.h"

#include <cstdint>
#include <vector>

namespace kit::Interfaces::CAN {

// A peer of a simulated CAN bus, shared by any number of processes of one user.
//
// Each bus is a folder under kit::Settings::CanSimDir(); each peer owns a FIFO in it,
// which is the peer's receive queue and its readable handle. Sending writes the frame
// with the time it was sent (one whole Record, so writers never interleave inside a
// frame) to the FIFO of every other peer, never blocking: a peer whose queue is full
// misses the frame, which is counted, and the count of what it missed goes to it as a
// record of its own before the sender's next frame that it takes, so that its reader
// knows (ReceiveDrops). The time is the one a real interface stamps a
// frame with as it comes in: a reader that was busy gets the frames that waited with the
// times they came at. Each writer's frames arrive in the order sent; the sender does not
// receive its own frames. A peer's queue holds what its FIFO holds (64 KiB, 2730 frames,
// by default). FIFOs left by a peer that died are removed by the next sender. A peer
// that only listens (Role::ListenOnly) says so in its FIFO's name, "<pid>-<n>.listening"
// (the others' are "<pid>-<n>"), and sends nothing.
class SimCanDevice : public ICanDevice {
public:
    // Joins the bus; the name must be a plain file name (letters, digits, '_', '-', '.',
    // not starting with '.'). Throws std::runtime_error naming the failing step.
    explicit SimCanDevice(const std::string& busName, Role role = Role::SendAndReceive);
    ~SimCanDevice() override;
    SimCanDevice(const SimCanDevice&) = delete;
    SimCanDevice& operator=(const SimCanDevice&) = delete;

    // A frame as it travels on the bus: the frame and when the sender wrote it, on
    // CLOCK_MONOTONIC in nanoseconds; a time below 0 is no frame but the number of
    // frames the sender could not put into the reader's queue since its last record.
    struct Record {
        can_frame frame;
        std::int64_t sentNs;
    };

    int Handle() const override { return m_Queue; }
    bool Write(const can_frame& frame) override;
    using ICanDevice::Read;
    // `reached`: when the sender wrote the frame.
    ReadResult Read(can_frame& frame, timespec& reached) override;
    // Looks up the peers afresh in the bus's folder (a peer that joined since the last
    // Write gets the frames too) with descriptors of its own, which it closes again;
    // nothing of the Write's books is touched. A peer whose reader goes away between the
    // look-up and the write raises SIGPIPE, as any write to a FIFO does.
    bool WriteUrgently(const can_frame* frames, std::size_t count) noexcept override;

    // Whether the name is one a bus may have: a plain file name (letters, digits, '_',
    // '-', '.', not starting with '.'), at most 64 characters.
    static bool ValidBusName(const std::string& name);

    // Frames that some peer missed because its queue was full, counted once per peer.
    std::uint64_t DroppedFrames() const { return m_Dropped; }
    // Frames this peer's queue had no room for, as the senders have said so far.
    std::uint64_t ReceiveDrops() const override { return m_ReceiveDrops; }
    // The folder of the bus.
    const std::string& Folder() const { return m_Folder; }

private:
    struct Peer {
        std::string path;
        int fd;
        // Frames it missed that it has not been told of.
        std::uint64_t missed = 0;
    };

    bool DirectoryChanged();
    bool FindPeers();
    void ClosePeers();
    void ForgetDeadPeer(const Peer& peer);

    std::string m_Folder;
    std::string m_Name;
    bool m_ListenOnly = false;
    int m_Queue = -1;
    int m_DirectoryEvents = -1;
    std::vector<Peer> m_Peers;
    bool m_PeersKnown = false;
    std::uint64_t m_Dropped = 0;
    std::uint64_t m_ReceiveDrops = 0;
};

} // namespace kit::Interfaces::CAN
