#include "server/QuindeladApp.h"

#include "CoreData/DBus/MainLoop.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"
#include "kit/Settings.h"
#include "server/Control.h"
#include "server/DatumRegistry.h"
#include "server/InterfaceFilter.h"
#include "server/ServerNames.h"

#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Keeps the bus library's default dispatcher for as long as the server runs,
// and takes it back when Run is left, so that nothing points to a loop gone.
class DefaultDispatcher {
public:
    explicit DefaultDispatcher(::DBus::Dispatcher* dispatcher) { ::DBus::default_dispatcher = dispatcher; }
    ~DefaultDispatcher() { ::DBus::default_dispatcher = nullptr; }
    DefaultDispatcher(const DefaultDispatcher&) = delete;
    DefaultDispatcher& operator=(const DefaultDispatcher&) = delete;
};

} // namespace

QuindeladApp::NameReply QuindeladApp::RequestName(::DBus::Connection& connection)
{
    ::DBus::CallMessage call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName");
    ::DBus::MessageIter writer = call.writer();
    writer << std::string(CoreData::DBus::ServiceName) << uint32_t(0);
    ::DBus::Message reply = connection.send_blocking(call);
    ::DBus::MessageIter reader = reply.reader();
    if (reader.type() != 'u')
        throw ::DBus::ErrorFailed("unexpected reply to the name request");
    return static_cast<NameReply>(reader.get_uint32());
}

int QuindeladApp::Run(const Arguments&)
{
    // Without the privilege the server runs at the priority it has.
    int priority = nice(-18);
    (void)priority;

    // The library's loop, but for its watches: it would read no call while answers wait
    // to go out to a client that reads slowly, and poll without pause meanwhile.
    auto dispatcher = std::make_shared<CoreData::DBus::MainLoop>();
    DefaultDispatcher defaultDispatcher(dispatcher.get());

    // A private connection: closing a shared one aborts the process, and an
    // error below must reach the frame.
    auto connection = std::make_shared<::DBus::Connection>(kit::Settings::BusAddress().c_str(), true);
    CoreData::DBus::InterfaceFilter filter(*connection);
    connection->register_bus();
    if (RequestName(*connection) == NameReply::InQueue)
        kit::Log::Error("Service name %s is owned by another connection; this server waits in its queue",
                        CoreData::DBus::ServiceName);

    DatumRegistry registry(*connection);
    Control control(*connection, std::string(CoreData::DBus::ObjectRoot) + "/Control", registry);

    Daemonize();
    kit::Log::Notice("started");
    // Every program on the bus ends with it: the items served live nowhere else, and no
    // client can reach them again.
    dispatcher->Attach(*connection);
    try {
        dispatcher->enter();
    } catch (const CoreData::Factory::ConnectionError&) {
        kit::Log::Error("The connection to the bus is lost: quindelad ends");
    }
    dispatcher->Detach(*connection);
    return 1;
}
