/*
 * Maps spreader feature names to Linux key codes and turns each bound bool input into key presses.
 * Every input keeps the value it last sent, so only real transitions reach the keyboard. Inputs
 * are added one at a time and are never removed.
 */
#include "behaviours/SpreaderFeature.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/InputBinding.h"

#include <linux/input-event-codes.h>
#include <utility>

SpreaderFeature::SpreaderFeature(const std::string& key, int keyCode, KeyEvents keys)
    : m_Key(key), m_KeyCode(keyCode), m_Keys(std::move(keys))
{
}

const SpreaderFeature::Table& SpreaderFeature::Kinds()
{
    // A std::map, so the kinds are kept sorted by name whatever order they are written in.
    static const Table kinds{
        {"AugerReverse", KEY_HIRAGANA},
        {"Blast", KEY_F12},
        {"CenterLaneOnOff", KEY_F23},
        {"ClearJam", KEY_KATAKANA},
        {"CrossDirection", KEY_SLASH},
        {"DirectManual", KEY_F18},
        {"DirectOnOff", KEY_F17},
        {"DirectRateDown", KEY_F21},
        {"DirectRateUp", KEY_F20},
        {"GranularManual", KEY_F14},
        {"GranularOnOff", KEY_F13},
        {"GranularRateDown", KEY_END},
        {"GranularRateUp", KEY_HOME},
        {"LeftLaneOnOff", KEY_F22},
        {"PrewetManual", KEY_F16},
        {"PrewetOnOff", KEY_F15},
        {"PrewetRateDown", KEY_F9},
        {"PrewetRateUp", KEY_F10},
        {"RightLaneOnOff", KEY_MUTE},
        {"SpinnerRateDown", KEY_PAGEDOWN},
        {"SpinnerRateUp", KEY_PAGEUP},
        {"SpinnerReverse", KEY_BACKSLASH},
        {"Standby", KEY_F11},
        {"TowCenterOnOff", KEY_EQUAL},
        {"TowDirectOnOff", KEY_MUHENKAN},
        {"TowGranularOnOff", KEY_KATAKANAHIRAGANA},
        {"TowLeftOnOff", KEY_LEFTBRACE},
        {"TowPrewetOnOff", KEY_HENKAN},
        {"TowRightOnOff", KEY_RIGHTBRACE},
    };
    return kinds;
}

void SpreaderFeature::SetInput(const std::string& name, bool local)
{
    // std::list keeps the element's address fixed as more inputs are added, so the reference the
    // callback captures stays valid.
    Input& input = m_Inputs.emplace_back();
    try {
        input.handle = AcquireInput<bool>(name, local);
    } catch (...) {
        // Removes the empty entry again, so a failed acquire leaves no input without a handle.
        m_Inputs.pop_back();
        throw;
    }
    input.handle->changed = [this, &input](CoreData::Datum<bool>&, const bool& value) { OnInput(input, value); };
    // Only a true value is sent now; false already matches the initial sent value.
    if (input.handle->Read())
        OnInput(input, true);
}

void SpreaderFeature::OnInput(Input& input, bool value)
{
    // A repeated report of the same value sends nothing. For example, true, true, false gives one
    // press and one release.
    if (value == input.sent)
        return;
    input.sent = value;
    // 1 presses the key and 0 releases it.
    m_Keys.Send(m_KeyCode, value ? 1 : 0);
}

void SpreaderFeature::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSpreaderFeature(*this);
}
