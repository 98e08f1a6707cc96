#pragma once

#include "modules/JoystickModule.h"

#include <functional>
#include <memory>
#include <string>

class CANOpenMapping;
class IDeviceManager;
class MappedValue;
class PDO_MessageMapping;

// Builds the node mapping of a joystick controller from the module's masks and switch
// flags as they stand: the configuration written to the device at every start of the
// node (calibration, masks, error and backlight items, identity read back; some rows
// only for one kind or for some firmware versions), two transmit PDOs for a TZLR
// controller (error bytes; active percentages, backlight and LEDs; every 1000 ms) and six
// receive PDOs: 1 push-buttons, switches and joystick 1's axes, 2 and 3 the axes of
// joysticks 2 to 5, 4 and 5 error bits (5 on 0x1C0 + node id), 6 raw A/D values (0x2C0 +
// node id). A field of a joystick that the configuration did not declare is a null field
// of the same width, so the layout never moves. When the device's heartbeat is lost,
// receive PDOs 1 to 3 decode eight zero bytes. The mapping registers with the module's
// shutdown observer.
class JoystickMappingBuilder {
public:
    JoystickMappingBuilder(const JoystickModule& module, std::shared_ptr<IDeviceManager> devices);

    // Fills the module's new node mapping and returns it.
    std::shared_ptr<CANOpenMapping> Build(std::shared_ptr<CANOpenMapping> mapping);

    // Presence of a joystick's fields: A(n) an axis (joystick 5: its first axis), P(n) the
    // first axis, S(n) the second axis.
    bool A(int joystick) const;
    bool P(int joystick) const;
    bool S(int joystick) const;

private:
    using Field = std::shared_ptr<MappedValue>;
    using Maker = std::function<Field()>;

    void AddConfiguration(const std::shared_ptr<CANOpenMapping>& mapping);
    void AddTransmitPDOs(const std::shared_ptr<CANOpenMapping>& mapping);
    void AddReceivePDOs(const std::shared_ptr<CANOpenMapping>& mapping);
    void ZeroOnHeartbeatLoss(const std::shared_ptr<PDO_MessageMapping>& pdo);

    // The field when present, else a null field of the width.
    static Field Optional(bool present, unsigned width, const Maker& make);
    Field BoolField(const std::string& suffix) const;
    Field ByteField(const std::string& suffix) const;
    Field WordField(const std::string& suffix) const;
    Field LedBit(const std::string& suffix) const;
    Field SwitchBit(const std::shared_ptr<CANOpenMapping>& mapping, int switchNumber, bool forward) const;
    // Error bits prefix + "JS<n>" + name of the joysticks, from the highest down.
    void AddErrorBits(PDO_MessageMapping& pdo, const std::string& name, int highest,
                      bool (JoystickMappingBuilder::*present)(int) const) const;

    const JoystickModule& m_Module;
    std::shared_ptr<IDeviceManager> m_Devices;
    std::string m_Prefix;
};
