#include "CoreData/LocalFactory.h"

namespace CoreData {

namespace {

// Type name -> reset flag, for every value type asked for so far.
std::map<std::string, bool>& ResetTable()
{
    static std::map<std::string, bool> table;
    return table;
}

} // namespace

void LocalFactory::ResetAll()
{
    for (auto& entry : ResetTable())
        entry.second = true;
}

bool LocalFactory::TakeResetFlag(const char* typeName)
{
    if (*typeName == '*')
        ++typeName;
    bool& flag = ResetTable()[typeName];
    const bool wasSet = flag;
    flag = false;
    return wasSet;
}

} // namespace CoreData
