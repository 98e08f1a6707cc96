#pragma once

#include <string>

// Converts attribute text of the configuration file. A failed conversion is reported
// as a fatal error by the operation itself, which never throws; where, when given, is
// appended to the report to say which attribute of the file held the text.
class ConfigParserHelper {
public:
    ConfigParserHelper() = delete;

    // The part number of a module description ("10-Port", "TZLR", ...; exact case);
    // an unknown description is reported and gives 0.
    static unsigned int ConvertPartStringToNumber(std::string description, const std::string& where = std::string());
    // Optional sign, then decimal digits only; a leading minus gives the negated value
    // modulo 2^32 ("-1" is 4294967295). Failure: reported, out = 0, false.
    static bool ConvertToUnsignedInt(std::string text, unsigned int& out, const std::string& where = std::string());
    // A 32-bit signed decimal number whose low eight bits are kept ("300" is 44, "-1"
    // is 255; a number outside 0 to 255 is logged as an error line). Failure:
    // reported, out = 0, false.
    static bool ConvertToByte(std::string text, unsigned char& out, const std::string& where = std::string());
};
