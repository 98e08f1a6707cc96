#pragma once

#include "CAN/CANOpen/CANOpenNetwork.h"

// Resets the joystick module of that part and module number over CANopen (NMT Reset
// Node to its node id in "Devices"), so that it takes its settings anew. A module that
// is not among the registered devices is reported as a fatal error and gets no reset:
// the lookup's stand-in record has node id 0, and a reset of node 0 would restart
// every node of the bus.
void ResetJoystickModule(CANOpenNetwork& network, unsigned partNumber, unsigned moduleNumber);
