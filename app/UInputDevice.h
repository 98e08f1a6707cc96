#pragma once

#include "app/IKeySink.h"

#include <string>
#include <vector>

// The display's virtual keyboard as a Linux uinput device named "PIC-CAN input driver"
// that announces the key codes of AnnouncedKeyCodes. Creating it never fails: an open
// or create failure is logged and later events are written to the invalid descriptor
// without effect.
class UInputDevice : public IKeySink {
public:
    static const char* const DeviceName;

    // Opens the uinput node (write-only, non-blocking) and creates the device.
    explicit UInputDevice(const std::string& path);
    // Destroys the device and closes the node when it was opened.
    ~UInputDevice() override;
    UInputDevice(const UInputDevice&) = delete;
    UInputDevice& operator=(const UInputDevice&) = delete;

    // Without the device (a machine without uinput, the demo) a key event is only
    // logged at debug priority.
    void WriteEvent(const input_event& event) override;

    // The key codes the device announces, in the order they are announced.
    static const std::vector<int>& AnnouncedKeyCodes();

private:
    int m_Descriptor;
};
