#pragma once

#include <memory>

class LinCAN;

// The control program's two buses: can0, the CANopen network (the device of
// COREDATA_CAN0, kit::Settings), and can1, the vehicle bus (COREDATA_CAN1). Each is
// opened on its first use and then given to every user; whoever holds this object owns
// them, the start-up in the program. A failed open keeps nothing, so the next use tries
// again.
class CanBuses {
public:
    // Throw as LinCAN does when the device cannot be opened.
    std::shared_ptr<LinCAN> Can0();
    std::shared_ptr<LinCAN> Can1();

private:
    std::shared_ptr<LinCAN> m_Can0;
    std::shared_ptr<LinCAN> m_Can1;
};
