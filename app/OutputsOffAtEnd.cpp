/*
 * Sends the zero-port frames once, guarded by m_Sent, from whichever comes first: Run after its
 * loop returns or throws, or the destructor. After a normal return, RunDown collects the output
 * modules' sending counters. It brackets one more loop run with StopSignals::RunDownBegins and
 * RunDownEnds, and FeedbackRunDown calls leave when the counters stand or the limit passes.
 */
#include "app/OutputsOffAtEnd.h"

#include "app/StopSignals.h"

#include "CAN/ICANBus.h"
#include "CoreData/CounterRunDown.h"
#include "kit/Log.h"
#include "modules/FeedbackRunDown.h"
#include "modules/OutputModule.h"
#include "modules/PortsOffVisitor.h"
#include "modules/SystemModuleList.h"

#include <exception>
#include <string>
#include <vector>
#include <utility>

OutputsOffAtEnd::OutputsOffAtEnd(std::shared_ptr<SystemModuleList> modules, std::shared_ptr<ICANBus> bus)
    : m_Modules(std::move(modules)), m_Bus(std::move(bus))
{
}

OutputsOffAtEnd::~OutputsOffAtEnd()
{
    Send();
}

void OutputsOffAtEnd::Run(const std::function<void()>& loop, const std::function<void()>& leave,
                          const std::function<void()>& last)
{
    // The frames go out before the exception leaves, so a throwing loop still zeroes the ports,
    // and the bare rethrow keeps the original exception.
    try {
        loop();
    } catch (...) {
        Send();
        throw;
    }
    Send();
    // Neither the run-down nor last is reached when the loop threw.
    if (leave)
        RunDown(loop, leave);
    if (last)
        last();
}

void OutputsOffAtEnd::RunDown(const std::function<void()>& loop, const std::function<void()>& leave)
{
    // The counters of the modules in use whose nodes communicate: a module taken out of
    // use, or silent, sends none.
    std::vector<std::string> counters;
    for (const auto& module : m_Modules->Modules())
        if (const auto* output = dynamic_cast<const OutputModule*>(module.get())) {
            const std::vector<std::string> sending = output->CountersSending();
            counters.insert(counters.end(), sending.begin(), sending.end());
        }
    if (counters.empty())
        return;
    // The stop's deadline moves on while the run-down is read.
    StopSignals::RunDownBegins();
    bool over = false;
    // The callback sets over; if it already ran while runDown was being built, the loop is not
    // entered again.
    const FeedbackRunDown runDown(counters, CoreData::CounterRunDown::StopLimitMs, [&over, &leave](bool stood, int ms) {
        over = true;
        kit::Log::Notice("Outputs off: the feedback read %s (%d ms); the last record follows",
                         stood ? "until the counters stood" : "up to the limit", ms);
        leave();
    });
    if (!over)
        loop();
    StopSignals::RunDownEnds();
}

void OutputsOffAtEnd::Send() noexcept
{
    if (m_Sent)
        return;
    // Set before the attempt, so a send that throws is never retried, not even by the destructor.
    m_Sent = true;
    try {
        PortsOffVisitor visitor;
        m_Modules->Accept(visitor);
        std::size_t sent = 0;
        for (const CanMessage& frame : visitor.Frames())
            if (m_Bus->Send(frame))
                ++sent;
        // Example: 4 of 5 frames accepted logs a critical "4 of 5". No frames at all counts as all
        // sent and logs the notice with 0.
        if (sent == visitor.Frames().size())
            kit::Log::Notice("Outputs off: %zu port frames sent with every port at 0", sent);
        else
            kit::Log::Critical("Outputs off: the bus took %zu of %zu port frames with every port at 0", sent,
                               visitor.Frames().size());
    } catch (const std::exception& e) {
        kit::Log::Critical("Outputs off: the port frames could not be sent: %s", e.what());
    } catch (...) {
        kit::Log::Critical("Outputs off: the port frames could not be sent");
    }
}
