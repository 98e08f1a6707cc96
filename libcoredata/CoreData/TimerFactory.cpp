/*
 * Hands out timers from a maker kept in a function-local static; when no maker is installed, a
 * DBus::Timer is made instead.
 */
#include "CoreData/TimerFactory.h"

#include "CoreData/DBus/Timer.h"

#include <utility>

namespace CoreData {

namespace {

TimerFactory::Maker& CurrentMaker()
{
    static TimerFactory::Maker maker;
    return maker;
}

} // namespace

std::shared_ptr<ITimer> TimerFactory::Make(int intervalMilliseconds, bool repeat)
{
    const Maker& maker = CurrentMaker();
    if (maker)
        return maker(intervalMilliseconds, repeat);
    return std::make_shared<DBus::Timer>(intervalMilliseconds, repeat);
}

TimerFactory::Maker TimerFactory::SetMaker(Maker maker)
{
    // Returning the previous maker lets a test put it back afterwards.
    return std::exchange(CurrentMaker(), std::move(maker));
}

} // namespace CoreData
