/*
 * Turns press and release requests into kernel key events, counting presses per code so that only
 * the first press and the last release reach the sink.
 */
#include "app/UInputKeyboard.h"

#include "app/UInputDevice.h"

#include <sys/time.h>
#include <utility>

UInputKeyboard::UInputKeyboard(const std::string& devicePath) : m_Sink(std::make_shared<UInputDevice>(devicePath)) {}

UInputKeyboard::UInputKeyboard(std::shared_ptr<IKeySink> sink) : m_Sink(std::move(sink)) {}

KeyEvents UInputKeyboard::Keys(const std::shared_ptr<UInputKeyboard>& keyboard)
{
    if (!keyboard)
        return KeyEvents();
    // The lambda holds a copy of the shared pointer, so the keyboard stays alive while any sender
    // exists.
    return KeyEvents([keyboard](int code, int value) { keyboard->Send(code, value); });
}

void UInputKeyboard::Send(int code, int value)
{
    // Example with two senders on one code: the presses take the count to 1 (sent) and then 2
    // (dropped); the releases take it to 1 (dropped) and then 0 (sent).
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
