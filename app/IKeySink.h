#pragma once

#include <linux/input.h>

// Where the virtual keyboard's input events go: the uinput device on the board, a
// recorder in tests. Write results are not reported.
class IKeySink {
public:
    virtual ~IKeySink() = default;
    virtual void WriteEvent(const input_event& event) = 0;
};
