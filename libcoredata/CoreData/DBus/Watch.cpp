#include "CoreData/DBus/Watch.h"

#include "CoreData/DBus/LoopWatch.h"

#include <dbus-c++/dispatcher.h>
#include <dbus-c++/eventloop.h>
#include <stdexcept>

namespace CoreData::DBus {

std::shared_ptr<IWatch> Watch::Create(int descriptor)
{
    auto* loop = dynamic_cast<::DBus::DefaultMainLoop*>(::DBus::default_dispatcher);
    if (!loop)
        throw std::runtime_error(
            "Cannot use a CoreData::DBus::Watch with a DBus dispatcher that is not derived from DBus::DefaultMainLoop.");
    std::shared_ptr<Watch> watch(new Watch);
    watch->watch_ = std::make_unique<LoopWatch>(*loop, descriptor, false, [raw = watch.get()] { raw->Ready(); });
    return watch;
}

Watch::~Watch() = default;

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
