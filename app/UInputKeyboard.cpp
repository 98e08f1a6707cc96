#include "app/UInputKeyboard.h"

#include "app/UInputDevice.h"
#include "CAN/KeyEvents.h"
#include "kit/Settings.h"

#include <sys/time.h>
#include <utility>

namespace {

std::shared_ptr<UInputKeyboard>& Instance()
{
    // Never destroyed: the device goes when the process ends.
    static auto* const instance = new std::shared_ptr<UInputKeyboard>();
    return *instance;
}

} // namespace

UInputKeyboard::UInputKeyboard(const std::string& devicePath) : m_Sink(std::make_shared<UInputDevice>(devicePath)) {}

UInputKeyboard::UInputKeyboard(std::shared_ptr<IKeySink> sink) : m_Sink(std::move(sink)) {}

void UInputKeyboard::Initialize()
{
    if (!Instance())
        Instance() = std::make_shared<UInputKeyboard>(kit::Settings::Path("/dev/uinput"));
    KeyEvents::Connect(&UInputKeyboard::SendKey);
}

void UInputKeyboard::SetInstance(std::shared_ptr<UInputKeyboard> keyboard)
{
    Instance() = std::move(keyboard);
    KeyEvents::Connect(Instance() ? KeyEvents::Sender(&UInputKeyboard::SendKey) : KeyEvents::Sender());
}

void UInputKeyboard::SendKey(int code, int value)
{
    // A sender may hold the keyboard only for the call.
    if (std::shared_ptr<UInputKeyboard> keyboard = Instance())
        keyboard->Send(code, value);
}

void UInputKeyboard::Send(int code, int value)
{
    int& count = m_PressCounts[code];
    if (value != 0) {
        if (++count != 1)
            return;
    } else {
        // Nobody holds the key: counting it would swallow the next real press.
        if (count == 0)
            return;
        if (--count != 0)
            return;
    }

    timeval now{};
    gettimeofday(&now, nullptr);
    input_event event{};
    event.input_event_sec = now.tv_sec;
    event.input_event_usec = now.tv_usec;
    event.type = EV_KEY;
    event.code = static_cast<__u16>(code);
    event.value = value;
    m_Sink->WriteEvent(event);

    event.type = EV_SYN;
    event.code = SYN_REPORT;
    event.value = 0;
    m_Sink->WriteEvent(event);
}
