/*
 * Fans the single change handler of one port item out to many handles. The port installs its
 * handler on the item, and each handle forwards reads and writes to the item while keeping the
 * port alive. The port keeps only weak references to its handles, so handles that have been
 * dropped are pruned on the next change.
 */
#include "modules/OutputPort.h"

#include <vector>

class OutputPort::Handle final : public CoreData::Datum<int> {
public:
    explicit Handle(const std::shared_ptr<OutputPort>& port) : m_Port(port) {}

    int Read() override { return m_Port->m_Item->Read(); }
    void Write(const int& value) override { m_Port->m_Item->Write(value); }

private:
    std::shared_ptr<OutputPort> m_Port;
};

std::shared_ptr<OutputPort> OutputPort::Create(const std::shared_ptr<CoreData::Datum<int>>& item)
{
    return std::make_shared<OutputPort>(item);
}

OutputPort::OutputPort(const std::shared_ptr<CoreData::Datum<int>>& item) : m_Item(item)
{
    // The handler captures this, and the destructor clears it so the item never calls into a
    // destroyed port.
    m_Item->changed = [this](CoreData::Datum<int>&, const int& value) { OnItemChanged(value); };
}

OutputPort::~OutputPort()
{
    m_Item->changed = nullptr;
}

std::shared_ptr<CoreData::Datum<int>> OutputPort::NewHandle(const std::shared_ptr<OutputPort>& port)
{
    auto handle = std::make_shared<Handle>(port);
    // The reference is weak, so the port never keeps a handle alive, while each handle keeps the
    // port alive.
    port->m_Handles.push_back(handle);
    return handle;
}

void OutputPort::OnItemChanged(int value)
{
    // Handlers may make or drop handles: call those that live now, from a copy.
    std::vector<std::shared_ptr<Handle>> live;
    for (auto it = m_Handles.begin(); it != m_Handles.end();) {
        if (auto handle = it->lock()) {
            live.push_back(std::move(handle));
            ++it;
        } else {
            // Expired handles are removed only here, when a change arrives.
            it = m_Handles.erase(it);
        }
    }
    for (const auto& handle : live)
        if (handle->changed)
            handle->changed(*handle, value);
}
