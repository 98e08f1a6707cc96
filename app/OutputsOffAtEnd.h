#pragma once

#include <functional>
#include <memory>

class ICANBus;
class SystemModuleList;

// What the control program does before anything else on its way out, once the modules'
// node mappings exist: every output module's port frames go straight to the bus with
// every port at 0 (PortsOffVisitor), so that no valve keeps its last command after the
// program. Whatever ends the run (the loop left on a stop signal, an exception out of a
// handler, such as a lost data store, or a failure before the loop) the frames are sent
// once, before the objects of the run are torn down.
//
// A loop left in order (a stop signal) goes on a little after the frames: the motors on
// the output modules' feedback counters turn on as they run down, and what they turn out
// left the truck. The loop runs again until every counter of a module in use stands
// (FeedbackRunDown, at most CoreData::CounterRunDown::StopLimitMs), so that the
// controllers book it, and then the run's last work (its last record) is done. Nothing
// of this holds back the zero frames, and a loop that waits for a stalled data store is
// ended by the stop's own deadline as before.
class OutputsOffAtEnd {
public:
    OutputsOffAtEnd(std::shared_ptr<SystemModuleList> modules, std::shared_ptr<ICANBus> bus);
    // Sends the frames unless they have been sent.
    ~OutputsOffAtEnd();
    OutputsOffAtEnd(const OutputsOffAtEnd&) = delete;
    OutputsOffAtEnd& operator=(const OutputsOffAtEnd&) = delete;

    // Runs the loop; when it returns or throws, sends the frames; an exception goes on.
    // Returned, the loop runs again while the motors run down (`leave` leaves it), then
    // `last` runs.
    void Run(const std::function<void()>& loop, const std::function<void()>& leave = nullptr,
             const std::function<void()>& last = nullptr);
    // Sends the frames the first time; later calls do nothing. Never throws: a failure is
    // logged.
    void Send() noexcept;

private:
    void RunDown(const std::function<void()>& loop, const std::function<void()>& leave);

    std::shared_ptr<SystemModuleList> m_Modules;
    std::shared_ptr<ICANBus> m_Bus;
    bool m_Sent = false;
};
