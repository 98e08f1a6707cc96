/*
 * Creates a Linux uinput keyboard. The constructor opens the node, announces the EV_KEY event type
 * and every code of AnnouncedKeyCodes, writes the device description and asks the kernel to create
 * the device; the destructor destroys the device and closes the node. WriteEvent copies each event
 * straight to the descriptor, so the display receives exactly the sequence that callers write.
 */
#include "app/UInputDevice.h"

#include "kit/Log.h"

#include <cstring>
#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>
#include <unistd.h>

const char* const UInputDevice::DeviceName = "PIC-CAN input driver";

const std::vector<int>& UInputDevice::AnnouncedKeyCodes()
{
    // F19 is left out of the F13 to F23 run.
    static const std::vector<int> codes = {
        KEY_EQUAL, KEY_LEFTBRACE, KEY_RIGHTBRACE, KEY_ENTER, KEY_BACKSLASH, KEY_SLASH,
        KEY_F1,    KEY_F2,        KEY_F3,         KEY_F4,    KEY_F5,        KEY_F6,
        KEY_F7,    KEY_F8,        KEY_F9,         KEY_F10,   KEY_F11,       KEY_F12,
        KEY_KATAKANA, KEY_HIRAGANA, KEY_HENKAN, KEY_KATAKANAHIRAGANA, KEY_MUHENKAN,
        KEY_HOME,  KEY_UP,        KEY_PAGEUP,     KEY_LEFT,  KEY_RIGHT,     KEY_END,
        KEY_DOWN,  KEY_PAGEDOWN,  KEY_MUTE,
        KEY_F13,   KEY_F14,       KEY_F15,        KEY_F16,   KEY_F17,       KEY_F18,
        KEY_F20,   KEY_F21,       KEY_F22,        KEY_F23,
    };
    return codes;
}

UInputDevice::UInputDevice(const std::string& path) : m_Descriptor(open(path.c_str(), O_WRONLY | O_NONBLOCK))
{
    if (m_Descriptor < 0)
        kit::Log::Error("Unable to open device %s.\n", path.c_str());

    uinput_user_dev description;
    // Zeroing first and copying at most UINPUT_MAX_NAME_SIZE - 1 bytes keeps the name terminated,
    // however long DeviceName is.
    std::memset(&description, 0, sizeof description);
    std::strncpy(description.name, DeviceName, UINPUT_MAX_NAME_SIZE - 1);
    description.id.bustype = BUS_USB;
    description.id.vendor = 0;
    description.id.product = 0;
    description.id.version = 1;

    // Key bits must be set before UI_DEV_CREATE, because the created device does not deliver a
    // code that was not announced here.
    for (int code : AnnouncedKeyCodes()) {
        ioctl(m_Descriptor, UI_SET_EVBIT, EV_KEY);
        ioctl(m_Descriptor, UI_SET_KEYBIT, code);
    }
    const ssize_t written = write(m_Descriptor, &description, sizeof description);
    (void)written;
    if (ioctl(m_Descriptor, UI_DEV_CREATE) < 0)
        kit::Log::Error("Unable to create uinput device.\n");
}

UInputDevice::~UInputDevice()
{
    if (m_Descriptor > 0) {
        ioctl(m_Descriptor, UI_DEV_DESTROY);
        close(m_Descriptor);
    }
}

void UInputDevice::WriteEvent(const input_event& event)
{
    // Without a descriptor only key events are logged; the SYN_REPORT that follows each of them is
    // dropped silently.
    if (m_Descriptor < 0) {
        if (event.type == EV_KEY)
            kit::Log::Debug("Virtual keyboard (no device): key %u %s", static_cast<unsigned>(event.code),
                            event.value ? "pressed" : "released");
        return;
    }
    const ssize_t written = write(m_Descriptor, &event, sizeof event);
    (void)written;
}
