#pragma once

#include "CAN/ICANBus.h"
#include "CAN/J1939Mapping.h"
#include "CAN/J1939MessageProcessor.h"
#include "CAN/J1939Selection.h"

#include <functional>
#include <memory>

// The vehicle-bus reader as the control program runs it: the selection, the processor
// on the bus and the decoding mapping with its log (see J1939Mapping), built in this
// order, the mapping added to the processor. Keep the whole reader for as long as the
// program runs.
struct J1939Reader {
    std::shared_ptr<J1939Selection> selection;
    std::shared_ptr<J1939MessageProcessor> processor;
    std::shared_ptr<J1939Mapping> mapping;

    static J1939Reader Start(const std::shared_ptr<ICANBus>& bus, J1939Log::Access log);
    // The same, the bus opened once the selection is made.
    static J1939Reader Start(const std::function<std::shared_ptr<ICANBus>()>& openBus, J1939Log::Access log);
};
