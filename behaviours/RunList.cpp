/*
 * Appends entries to comma-joined text items and remembers, for the whole process, which items
 * have been appended to since the last StartNewRun.
 */
#include "behaviours/RunList.h"

#include "CoreData/Factory.h"

#include <set>

namespace {

// The lists appended to since the run began.
std::set<std::string>& ListsOfThisRun()
{
    // A function-local static, so the set is created on first use and lasts until StartNewRun
    // clears it.
    static std::set<std::string> lists;
    return lists;
}

} // namespace

void RunList::Append(const std::string& itemName, const std::string& entry, Layout layout)
{
    auto item = CoreData::Factory::latest()->Get<std::string>(itemName);
    const bool continued = ListsOfThisRun().count(itemName) != 0;
    // The first append of a run ignores the stored text and replaces it.
    std::string text = continued ? item->Read() : std::string();
    // For example, Separated turns "a" plus "b" into "a,b", while Terminated turns "a," into
    // "a,b,".
    if (layout == Layout::Separated && !text.empty())
        text += ",";
    text += entry;
    if (layout == Layout::Terminated)
        text += ",";
    item->Write(text);
    // The name is recorded only after the write, so a throwing write leaves the list still
    // unstarted.
    ListsOfThisRun().insert(itemName);
}

void RunList::StartNewRun()
{
    ListsOfThisRun().clear();
}

void RunList::StartNewRun(const std::vector<std::string>& lists)
{
    StartNewRun();
    for (const auto& name : lists) {
        std::shared_ptr<CoreData::Datum<std::string>> item;
        try {
            item = CoreData::Factory::latest()->Get<std::string>(name);
        } catch (const CoreData::Factory::InvalidName&) {
            continue; // nothing listed, nothing to empty
        }
        // Writing only non-empty texts avoids a change notification for a list that is already
        // empty.
        if (!item->Read().empty())
            item->Write(std::string());
    }
}
