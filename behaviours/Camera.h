#pragma once

#include "behaviours/InputBinding.h"
#include "behaviours/SystemBehavior.h"

#include <cstdint>
#include <string>

// A remote camera trigger: the configured input copied to "RemoteCameraInput<n>".
class Camera : public SystemBehavior {
public:
    explicit Camera(std::uint32_t number);

    bool HasNumber(std::uint32_t number) const { return number == m_Number; }

    // Binds the single input, replacing the earlier one, and pushes its value.
    void SetInput(const std::string& name, bool local);

    void Accept(BehaviorVisitor& visitor) override;

private:
    std::uint32_t m_Number;
    ForwardedInput<bool> m_Forward;
};
