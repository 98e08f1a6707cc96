#pragma once

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/joysticks/JoystickBase.h"
#include "behaviours/joysticks/JoystickFunctionProxy.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace coredata::test {

// What the stand-ins were asked, in order: "<who> <operation> [<orientation>] <item> local|store".
inline std::vector<std::string>& StandInCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// A function, combo or panic of a recording joystick: records every binding asked of it.
class RecordingFunction : public JoystickFunctionProxy {
public:
    explicit RecordingFunction(std::string who) : m_Who(std::move(who)) {}

    void AddAutoRecallActivation(Orientation o, const std::string& n, bool l) override { Record("AutoRecallActivation", o, n, l); }
    void AddAutoRecallEnable(Orientation o, const std::string& n, bool l) override { Record("AutoRecallEnable", o, n, l); }
    void AddChainEnable(const std::string& n, bool l) override { Record("ChainEnable", n, l); }
    void AddEnable(const std::string& n, bool l) override { Record("Enable", n, l); }
    void AddFunctionLimit(Orientation o, const std::string& n, bool l) override { Record("FunctionLimit", o, n, l); }
    void AddFloatCancel(Orientation o, const std::string& n, bool l) override { Record("FloatCancel", o, n, l); }
    void AddFloatEnable(Orientation o, const std::string& n, bool l) override { Record("FloatEnable", o, n, l); }
    void AddJoystickChain(Orientation o, const std::string& n, bool l) override { Record("JoystickChain", o, n, l); }
    void AddOverride(Orientation o, const std::string& n, bool l) override { Record("Override", o, n, l); }
    void SetValues(int, int, int, int, int, int) override {}
    void SetValue(Orientation, int) override {}
    void UpdateMoving() override {}

private:
    void Record(const char* what, Orientation o, const std::string& name, bool local)
    {
        // The orientation is written as its integer value; for example, FloatEnable without
        // Direction logs 1.
        Record(std::string(what) + " " + std::to_string(static_cast<int>(o)), name, local);
    }
    void Record(const std::string& what, const std::string& name, bool local)
    {
        // For example, who "A function 2", what "FloatEnable 1" and name "10P1_IN3" with local
        // true give "A function 2 FloatEnable 1 10P1_IN3 local".
        StandInCalls().push_back(m_Who + " " + what + " " + name + (local ? " local" : " store"));
    }

    std::string m_Who;
};

// A joystick that hands out recording functions, combos and panics, each made on
// first use and named "<tag> function|combo|panic <number>".
class RecordingJoystick : public JoystickBase {
public:
    // The part, module and joystick numbers go to JoystickBase, where Matches compares them; the
    // tag only names the log lines.
    RecordingJoystick(const std::string& part, std::uint8_t module, std::uint8_t joystick, std::string tag)
        : JoystickBase(part, module, joystick), m_Tag(std::move(tag))
    {
    }

    void Accept(BehaviorVisitor& visitor) override { visitor.VisitJoystick(*this); }
    void AddInterlock(const std::string&, bool) override {}
    std::shared_ptr<JoystickFunctionInterface> GetCombo(std::uint8_t n) override { return Get("combo", n); }
    std::shared_ptr<JoystickFunctionInterface> GetFunction(std::uint8_t n) override { return Get("function", n); }
    std::shared_ptr<JoystickFunctionInterface> GetPanic(std::uint8_t n) override { return Get("panic", n); }
    void Initialize() override {}

private:
    // The map creates an empty pointer for a new key, and it is filled once. Later calls for the
    // same kind and number return that same object. The number is printed in decimal, as in "A
    // combo 2".
    std::shared_ptr<JoystickFunctionInterface> Get(const std::string& kind, std::uint8_t number)
    {
        const std::string who = m_Tag + " " + kind + " " + std::to_string(number);
        auto& made = m_Made[who];
        if (!made)
            made = std::make_shared<RecordingFunction>(who);
        return made;
    }

    std::string m_Tag;
    // The map is keyed by the full name, so a function, a combo and a panic with the same number
    // stay separate.
    std::map<std::string, std::shared_ptr<JoystickFunctionInterface>> m_Made;
};

} // namespace coredata::test
