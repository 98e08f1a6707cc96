#pragma once

#include "behaviours/BehaviourFixture.h"
#include "behaviours/joysticks/JoystickFunctionProxy.h"
#include "support/LocalTestFactory.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace coredata::test {

using Six = std::array<int, 6>;

// The joysticks' world: the behaviours' world with I/O enabled, so that sticks move.
class JoystickFixture : public BehaviourFixture {
protected:
    explicit JoystickFixture(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Off) : BehaviourFixture(echo)
    {
        Write<bool>("IOEnable", true);
    }

    // The six outputs of a function, Forward to RightTwist (0 where it has none).
    Six Outputs(const std::string& functionName)
    {
        Six values{};
        const char* suffixes[] = {"_FW", "_BK", "_LF", "_RT", "_LTW", "_RTW"};
        for (std::size_t o = 0; o < values.size(); ++o) {
            auto handle = CoreData::LocalFactory::GetDatum<int>(functionName + suffixes[o], false);
            values[o] = handle->Read();
        }
        return values;
    }
};

// A function that records what it is given.
class RecordingFunction : public JoystickFunctionProxy {
public:
    explicit RecordingFunction(std::uint8_t number = 0) : m_Number(number) {}

    std::uint8_t GetNumber() override { return m_Number; }
    void SetValues(int fw, int bk, int lf, int rt, int ltw, int rtw) override { values.push_back({fw, bk, lf, rt, ltw, rtw}); }
    void SetValue(Orientation o, int v) override { single.emplace_back(o, v); }
    void UpdateMoving() override { ++movingUpdates; }

    std::vector<Six> values;
    std::vector<std::pair<Orientation, int>> single;
    int movingUpdates = 0;

private:
    std::uint8_t m_Number;
};

} // namespace coredata::test
