#pragma once

#include "CoreData/DataLoggingSystemState.h"

// What a controller or supervisor contributes to the periodic data-logging record.
// The data reporter calls FillRecord once a second with the record being built.
class IDataLogger {
public:
    virtual ~IDataLogger() = default;

    virtual void FillRecord(CoreData::DataLoggingSystemState& record) = 0;
    // What FillRecord would write into the record now, without restarting the
    // accumulation: what the logger holds that no record has yet.
    virtual void PeekRecord(CoreData::DataLoggingSystemState& record) const = 0;
};
