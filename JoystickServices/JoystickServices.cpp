/*
 * Builds the joystick services from the configured joystick modules: first one error handler per
 * module, in list order, then the normaliser, then the advertiser, each over the same module list.
 * All of them are held in one JoystickServices object.
 */
#include "JoystickServices/JoystickServices.h"

#include "JoystickServices/JoystickAdvertiser.h"
#include "JoystickServices/JoystickErrorHandler.h"
#include "JoystickServices/JoystickNormalizer.h"
#include "modules/JoystickModule.h"
#include "modules/SystemModuleList.h"

// Defaulted here rather than in the header because std::unique_ptr members need the
// forward-declared service types to be complete where the constructor and destructor are defined.
JoystickServices::JoystickServices() = default;

JoystickServices::~JoystickServices() = default;

std::unique_ptr<JoystickServices> StartJoystickServices(SystemModuleList& modules, const CANOpenNetwork& network)
{
    auto services = std::make_unique<JoystickServices>();
    for (const auto& module : modules.GetJoystickModules())
        services->errorHandlers.push_back(MakeJoystickErrorHandler(module->GetPartNumber(), module->GetModuleNumber()));
    services->normalizer = std::make_unique<JoystickNormalizer>(modules.GetJoystickModules(), network);
    services->advertiser =
        std::make_unique<JoystickAdvertiser>(modules.GetJoystickModules(), "JoystickAdjustableInterlockTime", network);
    return services;
}
