#pragma once

#include <string>

// One GPIO line of the board, served through sysfs ("/sys/class/gpio" under the
// settings' root). Constructing it exports the line and sets its direction,
// destroying it unexports the line. Failures are logged and never thrown; a value
// that cannot be read reads as false.
class GpioPin {
public:
    // An output starts at the initial logical state; an input ignores it. An inverted
    // line is low when its logical state is true.
    GpioPin(const std::string& number, bool output, bool initialState, bool inverted);
    ~GpioPin();
    GpioPin(const GpioPin&) = delete;
    GpioPin& operator=(const GpioPin&) = delete;

    bool Get();
    void Set(bool state);

private:
    std::string ValuePath() const;

    const std::string m_Number;
    const bool m_Inverted;
};
