#pragma once

#include "behaviours/InputBinding.h"
#include "behaviours/SystemBehavior.h"

#include <cstdint>
#include <string>

// A configurable warning of the display's header bar: keeps the data-store item
// "XMLWarning_<n>" equal to one configured bool item. Unbound, it writes nothing.
class HeaderBar : public SystemBehavior {
public:
    explicit HeaderBar(std::uint8_t number);

    // The argument in full: a number above 255 matches no header bar.
    bool HasNumber(unsigned int number) const { return number == m_Number; }

    // Binds the input, replacing the earlier one (a header bar has one), and pushes its
    // value. A missing data-store item throws CoreData::Factory::InvalidName and keeps
    // the earlier input.
    void AddInput(const std::string& name, bool local);

    void Accept(BehaviorVisitor& visitor) override;

private:
    std::uint8_t m_Number;
    ForwardedInput<bool> m_Forward;
};
