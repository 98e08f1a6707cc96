#pragma once

#include "CoreData/LinearAnalogSensorInfo.h"

#include <cstdint>
#include <list>

namespace CoreData {

// The configured linear analog sensors in configuration order, sensor 1 first.
// Entries are addressed by a 1-based index.
class LinearAnalogSensorInfoList : public std::list<LinearAnalogSensorInfo> {
public:
    using std::list<LinearAnalogSensorInfo>::list;

    // True when index <= size(); 0 is always accepted.
    bool HasIndex(unsigned index) const;

    // The entry at 1-based position index, where 0 counts as 256. Past the end the
    // result is a default entry that is not part of the list; it stays valid until the
    // next At on this list or the list's end.
    LinearAnalogSensorInfo& At(uint8_t index);
    const LinearAnalogSensorInfo& At(uint8_t index) const;

    bool operator==(const LinearAnalogSensorInfoList& other) const;
    bool operator!=(const LinearAnalogSensorInfoList& other) const { return !(*this == other); }

private:
    LinearAnalogSensorInfo missing_;
};

} // namespace CoreData
