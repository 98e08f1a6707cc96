#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/ITimer.h"

#include <memory>

// One button cluster of the joystick grip: a 16-bit resistor-ladder reading, low byte
// first, that tells which of the cluster's three buttons are pressed. The reading's range
// gives a 3-bit code that goes to the target (a bit field of the three buttons):
//   0-565 7, 566-607 6, 608-656 5, 657-713 4, 714-782 3, 783-864 2, 865-966 1, 967-1024 0.
// A reading above 1024 leaves the buttons as they are and is logged at error priority,
// "Range not found for value <v>": the first at once, then at most one line a minute
// (a broken frame is no reason to distrust the whole system). Receive only.
class GripClusterMappedValue : public MappedValue {
public:
    static constexpr int LogPauseMilliseconds = 60000;

    explicit GripClusterMappedValue(std::shared_ptr<MappedValue> target);

    void Assign(Bits& data, const timespec& time) override;
    // Logs that it is not supported and appends nothing.
    void Retrieve(Bits& data) override;

private:
    void ReportOutOfRange(unsigned long raw);

    std::shared_ptr<MappedValue> m_Target;
    std::shared_ptr<CoreData::ITimer> m_LogPause;
};
