#pragma once

#include "CAN/KeyEvents.h"
#include "modules/Module.h"

#include <cstddef>
#include <list>
#include <memory>
#include <string>

class HubModule;
class JoystickModule;
class ModuleVisitor;

// The modules the control program drives, in the order of their creation. A new list
// holds the hub, the operator interface and the simulator module (each numbered 1); the
// configuration parse adds the configured ones through AddModule. The list owns its
// modules; none is ever removed.
class SystemModuleList {
public:
    // The operator interface presses the display's keys through keys; a list made
    // without them (tests) drops its keys.
    explicit SystemModuleList(KeyEvents keys = KeyEvents());
    virtual ~SystemModuleList() = default;
    SystemModuleList(const SystemModuleList&) = delete;
    SystemModuleList& operator=(const SystemModuleList&) = delete;

    // Creates the module of the part number with the module number and appends it:
    // joystick controllers 57268 and 3319085, direct 57241, 20-port valve 57203, Oxvel
    // grip 738120 (always numbered 1), RX27 input 3302659, 10-port valve 3306417 and
    // simulator 3325481. A pair already in the list is ignored. A second hub, part 0 or
    // any other part number is reported as a fatal error and adds nothing; where, when
    // given, ends the report (the configuration reader says which element asked).
    void AddModule(unsigned int partNumber, unsigned int moduleNumber, const std::string& where = std::string());
    // Appends a module that was built elsewhere (no checks).
    void Add(std::shared_ptr<Module> module);

    bool Contains(unsigned int partNumber, unsigned int moduleNumber) const;
    // Passes the visitor to every module in list order.
    void Accept(ModuleVisitor& visitor);
    // The first hub module, or empty.
    std::shared_ptr<HubModule> GetHubModule() const;
    // The joystick modules in list order.
    std::list<std::shared_ptr<JoystickModule>> GetJoystickModules();

    std::size_t Size() const { return m_Modules.size(); }
    const std::list<std::shared_ptr<Module>>& Modules() const { return m_Modules; }

private:
    std::list<std::shared_ptr<Module>> m_Modules;
};
