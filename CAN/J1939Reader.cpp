#include "CAN/J1939Reader.h"

J1939Reader J1939Reader::Start(const std::shared_ptr<ICANBus>& bus)
{
    return Start([&bus] { return bus; });
}

J1939Reader J1939Reader::Start(const std::function<std::shared_ptr<ICANBus>()>& openBus)
{
    J1939Reader reader;
    reader.selection = std::make_shared<J1939Selection>();
    reader.processor = std::make_shared<J1939MessageProcessor>(openBus());
    reader.mapping = std::make_shared<J1939Mapping>();
    reader.processor->AddMapping(reader.mapping);
    return reader;
}
