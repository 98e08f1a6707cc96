/*
 * A record of two integer codes, two texts and a flag, compared field by field; it is one of the
 * data store's value types.
 */
#pragma once

#include <string>

namespace CoreData {

struct GenerateReportCommand {
    int Code1 = 0;
    int Code2 = 0;
    std::string Text1 = "System";
    std::string Text2;
    bool Flag = false;

    bool operator==(const GenerateReportCommand& other) const
    {
        return Code1 == other.Code1 && Code2 == other.Code2 && Text1 == other.Text1 && Text2 == other.Text2 &&
               Flag == other.Flag;
    }
    bool operator!=(const GenerateReportCommand& other) const { return !(*this == other); }
};

} // namespace CoreData
