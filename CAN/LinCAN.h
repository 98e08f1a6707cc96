#pragma once

#include "CAN/ICANBus.h"
#include "CAN/Interfaces/ICanDevice.h"
#include "CoreData/IWatch.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <linux/can.h>
#include <memory>
#include <string>

// The bus over one CAN device: "socketcan:<interface>" on the truck, "sim:<name>" for
// the simulated bus. Frames with an identifier above 0x7FF go out in the extended
// format, all others in the standard format, always with eight data bytes.
class LinCAN : public ICANBus {
public:
    // Opens the device and watches it in the default main loop, as an input that the
    // loop reads before its timers fire (Watch::CreateInput): frames that came in
    // while the program was held up reach their readers before a timer that judges
    // their absence. Throws
    // std::runtime_error "LinCAN: error opening <device>" when it cannot open it, after
    // logging why, and the watch's std::runtime_error when the default dispatcher is
    // not a DBus::DefaultMainLoop.
    explicit LinCAN(const std::string& device);
    // The same over a device opened by the caller, named by the name in log lines.
    LinCAN(std::string name, std::unique_ptr<kit::Interfaces::CAN::ICanDevice> device);
    ~LinCAN() override;
    LinCAN(const LinCAN&) = delete;
    LinCAN& operator=(const LinCAN&) = delete;

    // Nothing once the sends are held (HoldSends).
    bool Send(const CanMessage& frame) override;
    // A frame read is stamped with the time it reached the bus (the device's receive
    // time on the monotonic clock), so frames that waited while the program was busy
    // keep the times they came at: no earlier than the frame read before it, no later
    // than now. A call that reads nothing stamps the frame with the current time. A
    // frame read keeps its received length. Error frames are not reported as frames.
    // A call that finds nothing waiting says in one warning line how many frames the
    // device's receive queue dropped since the last such line, if any did.
    bool Receive(CanMessage& frame) override;

    // The frames as Send puts them on the bus, written with the device's urgent path
    // (ICanDevice::WriteUrgently): async-signal-safe, from any thread or a signal
    // handler, whatever the owner's thread is doing. True when every frame went.
    bool SendUrgently(const can_frame* frames, std::size_t count) const noexcept;
    // A frame as Send puts it on the bus.
    static can_frame RawFrame(const CanMessage& frame);

    // The process ends: from now on Send sends nothing on any bus of this process, so
    // that what SendUrgently writes next is the last word of this process on its buses.
    // Returns once no Send under way on another thread can still put a frame on a bus
    // (it waits at most a second for one). Async-signal-safe; there is no way back.
    static void HoldSends() noexcept;

    // The frames that set this bus's output ports, as the program's way out sends them
    // (each at its identifier, every port at 0): once the ports are held at 0
    // (HoldPortsAtZero), Send puts no frame with one of their identifiers on the bus
    // unless its data bytes are all 0. Standard identifiers only; replaces the ones given
    // before. From the thread that sends.
    void SetPortFrames(const can_frame* frames, std::size_t count);
    // A stop is under way: from now on no bus of this process sends a port frame (see
    // SetPortFrames) with a port above 0, so that no port is driven again once it is at
    // 0, whatever the main thread still sends before its way out. Every other frame goes
    // as before. Async-signal-safe; there is no way back.
    static void HoldPortsAtZero() noexcept;
    // The ports held at 0 (HoldPortsAtZero), then `zeros` run, which writes the ports'
    // zero frames (with SendUrgently): at once, or, from a signal handler that came while
    // a Send of its thread had let its frame by the hold and not yet written it, right
    // after that write, so that the zeros come after the frame. A Send on another thread
    // whose port frame the hold let by while `zeros` ran is followed by the frame with
    // every port at 0. Either way no port frame drives a port after the zeros.
    // Async-signal-safe; there is no way back.
    static void PutPortsAtZero(void (*zeros)() noexcept) noexcept;

    // The device's handle, readable while frames wait.
    int Handle() const;
    // Readiness of the handle: calls OnReady.
    void HandleNewMessage();

private:
    std::string m_Device;
    // Declared before the handle, so that the handle is closed before the watch goes.
    std::shared_ptr<CoreData::IWatch> m_Watch;
    std::unique_ptr<kit::Interfaces::CAN::ICanDevice> m_Handle;
    // The stamp of the last frame read.
    timespec m_LastStamp{0, 0};
    // The device's drops said so far.
    std::uint64_t m_DropsSaid = 0;
    // One bit for each standard identifier of a port frame.
    static constexpr std::size_t PortIdWords = (CAN_SFF_MASK + 1) / 32;
    std::array<std::atomic<std::uint32_t>, PortIdWords> m_PortIds{};

    // A frame that the hold of the ports keeps off the bus.
    bool HeldAtZero(const can_frame& frame) const noexcept;

    void SayDrops();
};
