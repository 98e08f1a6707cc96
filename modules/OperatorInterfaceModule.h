#pragma once

#include "modules/Module.h"

#include "CAN/EncoderMappedValue.h"
#include "CAN/KeyEvents.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

// The operator interface (part 3308732, always module 1): three rotary encoders, a set of
// keys and the display backlight. What the node sends on its receive PDO (0x180 + node
// id, decoded as it comes) becomes key strokes of the display's virtual keyboard:
//   byte 0, 1, 2  encoder counts: KEY_F10/KEY_F9, KEY_HOME/KEY_END, KEY_PAGEUP/KEY_PAGEDOWN
//                 per step up/down, at most 20 strokes a frame
//   byte 3        keys F1 (bit 7) to F8 (bit 0)
//   byte 4        bit 7 unused; UP, DOWN, LEFT, RIGHT, ENTER, F11, F12 (bit 0)
//   bytes 5-7     unused
// A key is pressed when its bit turns 1 and released when it turns 0. While the node
// boots ("OperatorReboot" true) the encoders forget their counts, so the counts of a
// restarted node never become strokes. "BacklightLevel" 0 to 10 goes to object 0x2006 as
// a percentage; "CANOpenOperatorInterfacePresent" tells whether the node communicates.
class OperatorInterfaceModule : public Module {
public:
    static constexpr unsigned int PartNumber = 3308732;

    // The strokes and keys go to the display's keyboard through keys.
    explicit OperatorInterfaceModule(KeyEvents keys);

    void Accept(ModuleVisitor& visitor) override;
    std::shared_ptr<CANOpenMapping> CreateMapping(std::shared_ptr<IDeviceManager> devices) override;

    // The change handler of "OperatorReboot".
    void OnOperatorReboot(bool booting);

private:
    const KeyEvents m_Keys;
    std::shared_ptr<EncoderMappedValue> m_FirstEncoder;
    std::shared_ptr<EncoderMappedValue> m_SecondEncoder;
    std::shared_ptr<EncoderMappedValue> m_ThirdEncoder;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Reboot;
};
