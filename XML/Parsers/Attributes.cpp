/*
 * Attribute readers: each reads the text through XmlHelper and, when that throws, reports a fatal
 * error made of the exception's last line, the caller's failure text and the attribute's location.
 * The numeric readers pass the read text to a ConfigParserHelper conversion, which gets the
 * location and reports its own errors. The failure-text builders make the strings callers pass in.
 */
#include "XML/Parsers/Attributes.h"

#include "CoreData/FatalError.h"
#include "XML/ConfigParserHelper.h"
#include "XML/XMLParser.h"
#include "XML/XmlHelper.h"

#include <exception>

namespace XML {

namespace {

// The message of an exception of XmlHelper: its text is where it was thrown, a line
// break and the message; the report names its own place.
std::string MessageOf(const std::exception& e)
{
    const std::string text = e.what();
    // find_last_of finds the last CR or LF, so "Helper.cpp:40\nno text node" keeps only "no text
    // node"; text with no line break is kept whole.
    const auto lineBreak = text.find_last_of("\r\n");
    return XmlHelper::OneLine(lineBreak == std::string::npos ? text : text.substr(lineBreak + 1));
}

} // namespace

std::string AttributeLocation(const xmlAttr* attribute)
{
    const xmlNode* element = attribute ? attribute->parent : nullptr;
    return XMLParser::Location(element ? NameOf(element) : "", attribute ? NameOf(attribute) : "",
                               element ? xmlGetLineNo(element) : 0);
}

bool ReadText(const xmlAttr* attribute, std::string& out, const ReportSite& site, const char* failure)
{
    try {
        XmlHelper::RetrievePropertyFromChildNode(attribute, out);
        return true;
    } catch (const std::exception& e) {
        // A null failure text is how callers ask for a silent false, as ReadEachText does.
        if (failure)
            ReportFatalError(site.file, site.line, site.function,
                             MessageOf(e) + failure + AttributeLocation(attribute));
    }
    return false;
}

bool ReadText(const xmlAttr* attribute, std::string& out, const ReportSite& site, const std::string& failure)
{
    return ReadText(attribute, out, site, failure.c_str());
}

namespace {

template <typename T, typename Convert>
bool ReadConverted(const xmlAttr* attribute, T& out, const ReportSite& site, const std::string& failure, Convert convert)
{
    std::string text;
    // The report for an unreadable attribute has already been made by ReadText.
    if (!ReadText(attribute, text, site, failure))
        return false;
    // The conversion's outcome is not checked, so a text that fails to convert still gives true.
    convert(text, out, AttributeLocation(attribute));
    return true;
}

} // namespace

bool ReadByte(const xmlAttr* attribute, unsigned char& out, const ReportSite& site, const std::string& failure)
{
    return ReadConverted(attribute, out, site, failure,
                         [](const std::string& text, unsigned char& value, const std::string& where) {
                             ConfigParserHelper::ConvertToByte(text, value, where);
                         });
}

bool ReadUnsigned(const xmlAttr* attribute, unsigned int& out, const ReportSite& site, const std::string& failure)
{
    return ReadConverted(attribute, out, site, failure, [](const std::string& text, unsigned int& value, const std::string& where) {
        ConfigParserHelper::ConvertToUnsignedInt(text, value, where);
    });
}

bool ReadPartNumber(const xmlAttr* attribute, unsigned int& out, const ReportSite& site, const std::string& failure)
{
    return ReadConverted(attribute, out, site, failure, [](const std::string& text, unsigned int& value, const std::string& where) {
        value = ConfigParserHelper::ConvertPartStringToNumber(text, where);
    });
}

// PropertyFailure("Number") gives " -- XML Property: Number".
std::string PropertyFailure(const char* name) { return std::string(" -- XML Property: ") + name; }

std::string LineFailure(const xmlNode* node, const char* what)
{
    return " -- XML LINE: " + std::to_string(xmlGetLineNo(node)) + " " + what;
}

} // namespace XML
