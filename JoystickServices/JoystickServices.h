#pragma once

#include "CAN/CANOpen/CANOpenNetwork.h"

#include <list>
#include <memory>

class JoystickAdvertiser;
class JoystickErrorHandler;
class JoystickNormalizer;
class SystemModuleList;

// The joystick services of a run in normal mode, destroyed in reverse order of making.
struct JoystickServices {
    JoystickServices();
    ~JoystickServices();
    JoystickServices(const JoystickServices&) = delete;
    JoystickServices& operator=(const JoystickServices&) = delete;

    // One per joystick module in list order; empty for a part without a handler.
    std::list<std::shared_ptr<JoystickErrorHandler>> errorHandlers;
    std::unique_ptr<JoystickNormalizer> normalizer;
    std::unique_ptr<JoystickAdvertiser> advertiser;
};

// Starts the services over the configured joystick modules once the configuration has
// been read: the error handlers, then the normaliser, then the advertiser of
// "JoystickAdjustableInterlockTime". Module resets go out on the network.
std::unique_ptr<JoystickServices> StartJoystickServices(SystemModuleList& modules, const CANOpenNetwork& network);
