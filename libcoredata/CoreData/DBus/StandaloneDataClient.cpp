/*
 * Makes the loop the library's default dispatcher before building the factory, and clears it again
 * if that fails or when the client goes, unless another dispatcher has taken its place since.
 * Enter and Leave pass straight to the loop.
 */
#include "CoreData/DBus/StandaloneDataClient.h"

#include <dbus-c++/dispatcher.h>

namespace CoreData::DBus {

StandaloneDataClient::StandaloneDataClient()
{
    ::DBus::_init_threading();
    ::DBus::default_dispatcher = &dispatcher;
    try {
        factory = std::make_shared<Factory<FactoryCache>>();
    } catch (...) {
        ::DBus::default_dispatcher = nullptr; // the loop goes with this half-made client
        throw;
    }
}

StandaloneDataClient::~StandaloneDataClient()
{
    if (::DBus::default_dispatcher == &dispatcher)
        ::DBus::default_dispatcher = nullptr;
    factory.reset();
}

Factory<FactoryCache>* StandaloneDataClient::GetFactory()
{
    return factory.get();
}

void StandaloneDataClient::Enter()
{
    dispatcher.enter();
}

void StandaloneDataClient::Leave()
{
    dispatcher.leave();
}

} // namespace CoreData::DBus
