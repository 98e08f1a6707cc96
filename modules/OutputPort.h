#pragma once

#include "CoreData/Datum.h"

#include <list>
#include <memory>

// The item of one configured port of an output module, handed out as handles. The
// port's readers (the port field of the module's CANopen mapping, the diagnostics
// monitor) each install their own change handler; a data item has one, so each gets a
// handle of its own, and every change of the item calls the handler of every live
// handle, oldest first. A handle reads and writes the item.
class OutputPort {
public:
    static std::shared_ptr<OutputPort> Create(const std::shared_ptr<CoreData::Datum<int>>& item);

    explicit OutputPort(const std::shared_ptr<CoreData::Datum<int>>& item);
    OutputPort(const OutputPort&) = delete;
    OutputPort& operator=(const OutputPort&) = delete;
    ~OutputPort();

    // A new handle; it keeps the port alive.
    static std::shared_ptr<CoreData::Datum<int>> NewHandle(const std::shared_ptr<OutputPort>& port);
    const std::shared_ptr<CoreData::Datum<int>>& GetItem() const { return m_Item; }

private:
    class Handle;

    void OnItemChanged(int value);

    std::shared_ptr<CoreData::Datum<int>> m_Item;
    std::list<std::weak_ptr<Handle>> m_Handles;
};
