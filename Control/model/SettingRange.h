#pragma once

#include "Control/model/HeldRange.h"

#include <memory>
#include <string>

// The ranges of the set points and calibrations that the flow controllers read. Each is
// given where the controller makes the item (ControllerItems::Get and Local with a
// range), beside the item's name:
//   Amount    set rates, displacements                    0 to 1e6
//   Gain      closed-loop gains                           0 or more
//   Positive  pulses per revolution, maximum RPM          1 or more
// A value below the range, or no finite number (NaN, an infinity), is held at 0
// (nothing is metered on a rate, displacement, pulse count or RPM of 0; a gain of 0
// corrects nothing); one above it at its top. Each value out of range is logged at priority error once with
// the item's name and the value held, however many controllers read the item: the
// next line comes for another value out of range, or for one after a value within it.
namespace SettingRange {

constexpr HeldRange::Limits Amount{0.0, 1e6};
constexpr HeldRange::Limits Gain{0.0, HeldRange::Unbounded};
constexpr HeldRange::Limits Positive{1.0, HeldRange::Unbounded};

// The range of the item `name`, shared by every reader of the item while any holds it
// so that one value is logged once. Throws std::logic_error when the item is held
// within another range already.
std::shared_ptr<HeldRange> For(const std::string& name, HeldRange::Limits limits);

} // namespace SettingRange
