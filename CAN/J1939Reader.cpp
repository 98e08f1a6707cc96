/*
 * Builds the parts in the order selection, processor, mapping, so the selection has declared and
 * set "J1939_Enabled" before the processor's constructor reads it.
 */
#include "CAN/J1939Reader.h"

#include <utility>

J1939Reader J1939Reader::Start(const std::shared_ptr<ICANBus>& bus, J1939Log::Access log)
{
    // Capturing `bus` by reference is enough, because the other Start calls openBus before it
    // returns.
    return Start([&bus] { return bus; }, std::move(log));
}

J1939Reader J1939Reader::Start(const std::function<std::shared_ptr<ICANBus>()>& openBus, J1939Log::Access log)
{
    J1939Reader reader;
    reader.selection = std::make_shared<J1939Selection>();
    reader.processor = std::make_shared<J1939MessageProcessor>(openBus());
    reader.mapping = std::make_shared<J1939Mapping>(std::move(log));
    reader.processor->AddMapping(reader.mapping);
    return reader;
}
