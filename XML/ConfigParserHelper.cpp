/*
 * Converts configuration attribute text into part numbers, unsigned integers and bytes. Each
 * failure is reported as a fatal error and the operation returns a fallback value instead of
 * throwing.
 */
#include "XML/ConfigParserHelper.h"

#include "CoreData/FatalError.h"
#include "kit/Log.h"

#include <boost/lexical_cast.hpp>

#include <cstring>

namespace {

struct ModuleDescription {
    const char* description;
    unsigned int partNumber;
};

// Descriptions are matched exactly and in table order, and the first match wins.
const ModuleDescription ModuleDescriptions[] = {
    {"10-Port", 3306417}, {"20-Port", 57203}, {"Varkstell", 3319085}, {"WQE", 57241},
    {"Oxvel", 738120},    {"RX27", 3302659},  {"TZLR", 57268},
};

} // namespace

unsigned int ConfigParserHelper::ConvertPartStringToNumber(std::string description, const std::string& where)
{
    for (const auto& entry : ModuleDescriptions)
        if (description == entry.description)
            return entry.partNumber;
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                     "XML Parsing - Unknown module description: " + description + where);
    return 0;
}

bool ConfigParserHelper::ConvertToUnsignedInt(std::string text, unsigned int& out, const std::string& where)
{
    try {
        // boost::lexical_cast throws bad_lexical_cast for text that is not wholly a number of the
        // target type; the catch turns that exception into a report and a zero result.
        out = boost::lexical_cast<unsigned int>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        out = 0;
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, "Conversion to unsigned int - Bad Lexical Cast" + where);
    }
    return false;
}

bool ConfigParserHelper::ConvertToByte(std::string text, unsigned char& out, const std::string& where)
{
    int number = 0;
    try {
        number = boost::lexical_cast<int>(text);
    } catch (const boost::bad_lexical_cast&) {
        out = 0;
        ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                         "Conversion to unsigned char (byte) - Bad Lexical Cast" + where);
        return false;
    }
    // Keeping the low byte wraps the value instead of clamping it: 300 & 0xFF is 44 and -1 gives
    // 255. The comparison with the original int then logs the change, but the result stays true.
    out = static_cast<unsigned char>(number & 0xFF);
    if (number != out)
        kit::Log::Error("Conversion to unsigned char (byte) - %d out of range, %d used%s", number, static_cast<int>(out),
                        where.c_str());
    return true;
}
