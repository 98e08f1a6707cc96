#pragma once

#include <memory>
#include <string>

class CANOpenMapping;
class IDeviceManager;
class ModuleVisitor;

// One CAN device of the truck that the control program drives, known by its part
// number (the device type) and its module number (which device of that type it is,
// counted from 1 as in the configuration file). It builds its CANopen node mapping once,
// on the first GetMapping, and keeps it for its whole life.
//
// A module kind derives from Module, calls its own visit operation in Accept and builds
// its node mapping (SDOs, PDOs and mapped values) in CreateMapping, usually starting
// from MakeNodeMapping. Modules are always held by std::shared_ptr (the module list
// owns them).
class Module : public std::enable_shared_from_this<Module> {
public:
    Module(unsigned int partNumber, unsigned int moduleNumber);
    virtual ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    unsigned int GetPartNumber() const { return m_PartNumber; }
    unsigned int GetModuleNumber() const { return m_ModuleNumber; }
    std::string GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }

    // The module's node mapping, built by CreateMapping with the given device manager on
    // the first call and shared by every later caller.
    std::shared_ptr<CANOpenMapping> GetMapping(std::shared_ptr<IDeviceManager> devices);
    // The mapping when it has been built, else empty; builds nothing.
    std::shared_ptr<CANOpenMapping> GetBuiltMapping() const { return m_Mapping; }

    // Switch the node mapping on and off (implement selection); without a mapping only
    // an error line is logged.
    virtual void ActivateCAN();
    virtual void DeactivateCAN();
    virtual void Accept(ModuleVisitor& visitor) = 0;
    virtual std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) = 0;

    // The timers every module's node mapping runs on.
    static constexpr int TickMilliseconds = 100;
    static constexpr int SdoTimeoutMilliseconds = 500;

protected:
    // A node mapping of this module's part number at the node id the device manager holds
    // for this module, with a 500 ms one-shot SDO time-out and a repeating 100 ms tick.
    // standardIndexOrder: SDO indexes low byte first (CiA 301).
    std::shared_ptr<CANOpenMapping> MakeNodeMapping(const std::shared_ptr<IDeviceManager>& devices, bool resetAllowed,
                                                    bool standardIndexOrder) const;

private:
    const unsigned int m_PartNumber;
    const unsigned int m_ModuleNumber;
    std::string m_Name;
    std::shared_ptr<CANOpenMapping> m_Mapping;
};
