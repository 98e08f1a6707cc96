/*
 * Hands out one shared HeldRange per item name, so that every reader of an item logs an
 * out-of-range value only once.
 */
#include "Control/model/SettingRange.h"

#include <map>
#include <stdexcept>

std::shared_ptr<HeldRange> SettingRange::For(const std::string& name, HeldRange::Limits limits)
{
    // The registry is allocated once and never destroyed. It holds weak references, so a range
    // lives only while some reader holds it.
    static auto* live = new std::map<std::string, std::weak_ptr<HeldRange>>;
    // For an unknown name, operator[] inserts an empty weak_ptr; lock then fails, just as it does
    // for an expired range.
    if (auto range = (*live)[name].lock()) {
        if (range->Range().lowest != limits.lowest || range->Range().highest != limits.highest)
            throw std::logic_error(name + ": held within two different ranges");
        return range;
    }
    // A new range, or one whose earlier holders have all gone, replaces the entry stored under the
    // name.
    auto range = std::make_shared<HeldRange>(name, limits, HeldRange::Report::EachValue);
    (*live)[name] = range;
    return range;
}
