#pragma once

#include "app/IKeySink.h"

#include <utility>
#include <vector>

namespace coredata::test {

// Keeps every input event written to it, in order.
class RecordingKeySink : public IKeySink {
public:
    void WriteEvent(const input_event& event) override { events.push_back(event); }

    // The key events (type EV_KEY) as (code, value) pairs, SYN reports left out.
    std::vector<std::pair<int, int>> Keys() const
    {
        std::vector<std::pair<int, int>> keys;
        for (const input_event& event : events)
            if (event.type == EV_KEY)
                keys.emplace_back(event.code, event.value);
        return keys;
    }

    std::vector<input_event> events;
};

} // namespace coredata::test
