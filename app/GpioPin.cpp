/*
 * Serves one sysfs GPIO line. Construction writes the number to export and destruction writes it
 * to unexport. Each Get or Set opens the line's value file anew and applies the inversion.
 */
#include "app/GpioPin.h"

#include "kit/Log.h"
#include "kit/Settings.h"

#include <fstream>

namespace {

std::string GpioPath(const std::string& name)
{
    return kit::Settings::Path("/sys") + "/class/gpio/" + name;
}

} // namespace

GpioPin::GpioPin(const std::string& number, bool output, bool initialState, bool inverted)
    : m_Number(number), m_Inverted(inverted)
{
    {
        // The inner scope closes the export file, flushing the number, before the line's direction
        // file is opened.
        std::ofstream exportFile(GpioPath("export"), std::ios::trunc);
        if (!exportFile.is_open()) {
            kit::Log::Error("Unable to setup GPIO:%s", m_Number.c_str());
            return;
        }
        exportFile << m_Number;
    }

    // The level written is "low" whenever the initial state equals the inverted flag. For example,
    // initial true on an inverted line gives "low", and initial false on a plain line gives "low"
    // as well.
    std::ofstream direction(GpioPath("gpio" + m_Number + "/direction"), std::ios::trunc);
    if (!direction.is_open()) {
        kit::Log::Error("Unable to setup GPIO:%s - Direction", m_Number.c_str());
        return;
    }
    // "low" and "high" make the line an output and set its level in one step.
    if (!output)
        direction << "in";
    else
        direction << (initialState == inverted ? "low" : "high");
}

GpioPin::~GpioPin()
{
    std::ofstream unexportFile(GpioPath("unexport"), std::ios::trunc);
    if (!unexportFile.is_open()) {
        kit::Log::Error("Unable to remove GPIO:%s", m_Number.c_str());
        return;
    }
    unexportFile << m_Number;
}

std::string GpioPin::ValuePath() const
{
    return GpioPath("gpio" + m_Number + "/value");
}

bool GpioPin::Get()
{
    std::string word;
    std::ifstream value(ValuePath());
    value >> word;
    // An unreadable file leaves word empty, which matches neither "0" nor "1", so the result is
    // false either way.
    return m_Inverted ? word == "0" : word == "1";
}

void GpioPin::Set(bool state)
{
    std::ofstream value(ValuePath(), std::ios::trunc);
    if (value.is_open())
        value << ((state != m_Inverted) ? "1" : "0");
}
