#pragma once

#include "app/IKeySink.h"

#include <map>
#include <memory>
#include <string>

// The display's virtual keyboard. Every sender of a key shares one logical key: the
// display sees the press when the first sender presses and the release when the last
// one releases. Each key event goes out with a SYN_REPORT of the same time stamp.
class UInputKeyboard {
public:
    // The uinput device on the path.
    explicit UInputKeyboard(const std::string& devicePath);
    // Key events go to the sink.
    explicit UInputKeyboard(std::shared_ptr<IKeySink> sink);
    UInputKeyboard(const UInputKeyboard&) = delete;
    UInputKeyboard& operator=(const UInputKeyboard&) = delete;

    // Creates the process-wide keyboard on "/dev/uinput" (under COREDATA_ROOT) unless
    // one exists, and connects the keyboard seam of the lower layers (KeyEvents) to it.
    // It lives until the process ends.
    static void Initialize();
    // Makes the keyboard the process-wide one and connects KeyEvents to it (tests put a
    // recording one in place); an empty pointer removes it and disconnects KeyEvents.
    static void SetInstance(std::shared_ptr<UInputKeyboard> keyboard);

    // A press (value not 0) or release (0) of the key on the process-wide keyboard;
    // dropped while there is none.
    static void SendKey(int code, int value);

    // A press or release of the key on this keyboard. A release of a key no sender
    // holds is ignored.
    void Send(int code, int value);

private:
    std::shared_ptr<IKeySink> m_Sink;
    std::map<int, int> m_PressCounts;
};
