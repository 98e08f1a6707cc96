#pragma once

#include "app/IKeySink.h"
#include "CAN/KeyEvents.h"

#include <map>
#include <memory>
#include <string>

// The display's virtual keyboard. Every sender of a key shares one logical key: the
// display sees the press when the first sender presses and the release when the last
// one releases. Each key event goes out with a SYN_REPORT of the same time stamp.
//
// The start-up makes the program's one keyboard on "/dev/uinput" (under COREDATA_ROOT)
// and hands its Keys to the module and behaviour lists, whose operator interface and
// spreader features press keys.
class UInputKeyboard {
public:
    // The uinput device on the path.
    explicit UInputKeyboard(const std::string& devicePath);
    // Key events go to the sink.
    explicit UInputKeyboard(std::shared_ptr<IKeySink> sink);
    UInputKeyboard(const UInputKeyboard&) = delete;
    UInputKeyboard& operator=(const UInputKeyboard&) = delete;

    // The keyboard as the lower layers press its keys; they keep it for as long as they
    // hold the sender. No keyboard gives a sender that drops the keys.
    static KeyEvents Keys(const std::shared_ptr<UInputKeyboard>& keyboard);

    // A press or release of the key on this keyboard. A release of a key no sender
    // holds is ignored.
    void Send(int code, int value);

private:
    std::shared_ptr<IKeySink> m_Sink;
    std::map<int, int> m_PressCounts;
};
