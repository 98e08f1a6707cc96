#pragma once

#include "behaviours/OppositeDirection.h"
#include "behaviours/Orientation.h"

#include <array>
#include <cstddef>
#include <string>

// The keywords of the configuration file and the codes and data-item names they stand
// for. Every lookup is an exact, case-sensitive compare.

// The orientation of a direction text; any other text gives Backward.
int DirectionFromName(const std::string& text);
// The output usage code of a usage name; 0 for a name that is not one.
int OutputUsageFromName(const std::string& text);

namespace XML {

struct DirectionName {
    const char* name;
    int orientation;
};

struct UsageName {
    int code;
    const char* name;
};

// The data-item stems of a spreading output: the spreader output element names its
// item output + "OutputDC"; a spreader output chain reads chain + "OutputDC" and
// writes chain + "ChainIn".
struct UsageStems {
    int code;
    const char* output;
    const char* chain;
};

struct KeywordItem {
    const char* keyword;
    const char* item;
};

extern const std::array<DirectionName, 6> DirectionNames;
// OutputUsage codes by name; 0 is no usage.
extern const std::array<UsageName, 22> OutputUsageNames;
// Codes 10 (Joystick), 11 (OnOff) and 17 (Switch) have no stems.
extern const std::array<UsageStems, 19> OutputStems;
// J1939 status keyword -> data-store item.
extern const std::array<KeywordItem, 1> J1939StatusItems;
// Spreader status keyword -> data item.
extern const std::array<KeywordItem, 16> SpreaderStatusItems;
// Spreader state keyword -> in-process item (looked up first).
extern const std::array<KeywordItem, 23> SpreaderStateLocalItems;
// Spreader state keyword -> data-store item (looked up second).
extern const std::array<KeywordItem, 2> SpreaderStateStoreItems;

// The item of a keyword, or null when the table has no such keyword.
template <std::size_t N>
const char* FindItem(const std::array<KeywordItem, N>& table, const std::string& keyword)
{
    for (const auto& entry : table)
        if (keyword == entry.keyword)
            return entry.item;
    return nullptr;
}

// The stems of a usage code, or null when the code has none.
const UsageStems* FindStems(int code);

} // namespace XML
