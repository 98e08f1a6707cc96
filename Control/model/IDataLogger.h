#pragma once

#include "CoreData/DataLoggingSystemState.h"

// What a controller or supervisor contributes to the periodic data-logging record.
// The data reporter calls FillRecord once a second with the record being built.
class IDataLogger {
public:
    virtual ~IDataLogger() = default;

    virtual void FillRecord(CoreData::DataLoggingSystemState& record) = 0;
};
