#pragma once

#include "CoreData/DBus/Factory.h"
#include "CoreData/DBus/MainLoop.h"

#include <memory>

namespace CoreData::DBus {

// The main loop and the data-item factory of a client program. A program makes
// one first thing in its Run: from then on the loop is the bus library's default
// dispatcher (timers and watches attach to it) and the factory is
// CoreData::Factory::latest(). Enter runs the loop until Leave; an exception
// from any handler leaves Enter, and so does CoreData::Factory::ConnectionError
// once the bus has closed the connection.
class StandaloneDataClient {
public:
    // Throws CoreData::Factory::ConnectionError when the bus cannot be reached.
    StandaloneDataClient();
    virtual ~StandaloneDataClient();
    StandaloneDataClient(const StandaloneDataClient&) = delete;
    StandaloneDataClient& operator=(const StandaloneDataClient&) = delete;

    Factory<FactoryCache>* GetFactory();
    void Enter();
    void Leave();

private:
    friend class Timer;

    MainLoop dispatcher;
    std::shared_ptr<Factory<FactoryCache>> factory;
};

} // namespace CoreData::DBus
