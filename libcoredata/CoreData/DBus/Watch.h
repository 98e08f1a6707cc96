#pragma once

#include "CoreData/IWatch.h"

#include <cstdint>
#include <memory>

namespace CoreData::DBus {

class LoopWatch;
class TimerQueue;

// A readability watch on a descriptor in the loop of the bus library's default
// dispatcher. The descriptor stays the user's and is never closed here.
class Watch : public IWatch {
public:
    // std::runtime_error when the default dispatcher is not a DBus::DefaultMainLoop.
    static std::shared_ptr<IWatch> Create(int descriptor);
    // The same for an input whose data the loop takes in before any of its timers
    // fires (TimerQueue::AddInput): what came in while the loop was held up is read
    // before a timer can judge it missing.
    static std::shared_ptr<IWatch> CreateInput(int descriptor);

    ~Watch() override;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void SetEnabled(bool on) override;

private:
    Watch() = default;
    static std::shared_ptr<Watch> Make(int descriptor);
    void Ready();

    std::unique_ptr<LoopWatch> watch_;
    std::shared_ptr<TimerQueue> inputOf_; // the queue that reads it first, if any
    std::uint64_t input_ = 0;
};

} // namespace CoreData::DBus
