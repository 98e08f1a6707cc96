/*
 * Binds a descriptor to the loop of the bus library's default dispatcher. Make wraps it in a
 * LoopWatch whose readiness calls Ready, which hands the watch to its handler. CreateInput also
 * registers the descriptor with that loop's TimerQueue, so a timer pass reads it too. The
 * destructor removes that input.
 */
#include "CoreData/DBus/Watch.h"

#include "CoreData/DBus/LoopWatch.h"
#include "CoreData/DBus/TimerQueue.h"

#include <dbus-c++/dispatcher.h>
#include <dbus-c++/eventloop.h>
#include <stdexcept>

namespace CoreData::DBus {

namespace {

::DBus::DefaultMainLoop& WatchedLoop()
{
    auto* loop = dynamic_cast<::DBus::DefaultMainLoop*>(::DBus::default_dispatcher);
    if (!loop)
        throw std::runtime_error(
            "Cannot use a CoreData::DBus::Watch with a DBus dispatcher that is not derived from DBus::DefaultMainLoop.");
    return *loop;
}

} // namespace

std::shared_ptr<Watch> Watch::Make(int descriptor)
{
    std::shared_ptr<Watch> watch(new Watch);
    // The lambda holds a raw pointer, so the watch does not keep itself alive; the LoopWatch it
    // feeds is owned by the watch and is destroyed with it.
    watch->watch_ = std::make_unique<LoopWatch>(WatchedLoop(), descriptor, false, [raw = watch.get()] { raw->Ready(); });
    return watch;
}

std::shared_ptr<IWatch> Watch::Create(int descriptor)
{
    return Make(descriptor);
}

std::shared_ptr<IWatch> Watch::CreateInput(int descriptor)
{
    const std::shared_ptr<Watch> watch = Make(descriptor);
    watch->inputOf_ = TimerQueue::For(WatchedLoop());
    watch->input_ = watch->inputOf_->AddInput(descriptor, [raw = watch.get()] {
        // Without this check, a timer pass would still call the handler of a watch that was
        // switched off.
        if (raw->watch_->IsEnabled())
            raw->Ready();
    });
    return watch;
}

Watch::~Watch()
{
    if (inputOf_)
        inputOf_->RemoveInput(input_);
}

void Watch::SetEnabled(bool on)
{
    watch_->SetEnabled(on);
}

void Watch::Ready()
{
    // A copy, so that the handler may destroy the watch.
    Handler call = handler;
    if (call)
        call(*this);
}

} // namespace CoreData::DBus
