#include "app/OutputsOffAtEnd.h"

#include "CAN/ICANBus.h"
#include "kit/Log.h"
#include "modules/PortsOffVisitor.h"
#include "modules/SystemModuleList.h"

#include <exception>
#include <utility>

OutputsOffAtEnd::OutputsOffAtEnd(std::shared_ptr<SystemModuleList> modules, std::shared_ptr<ICANBus> bus)
    : m_Modules(std::move(modules)), m_Bus(std::move(bus))
{
}

OutputsOffAtEnd::~OutputsOffAtEnd()
{
    Send();
}

void OutputsOffAtEnd::Run(const std::function<void()>& loop)
{
    try {
        loop();
    } catch (...) {
        Send();
        throw;
    }
    Send();
}

void OutputsOffAtEnd::Send() noexcept
{
    if (m_Sent)
        return;
    m_Sent = true;
    try {
        PortsOffVisitor visitor;
        m_Modules->Accept(visitor);
        std::size_t sent = 0;
        for (const CanMessage& frame : visitor.Frames())
            if (m_Bus->Send(frame))
                ++sent;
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
