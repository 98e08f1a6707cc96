#pragma once

#include "XML/XMLParser.h"

#include <string>

// A parser of the elements of one name.
class SingleXMLParser : public XMLParser {
public:
    // True for an element whose name is exactly this parser's (case-sensitive).
    bool Matches(const xmlNode* node) const override;

    const std::string& GetName() const { return m_Name; }

protected:
    explicit SingleXMLParser(const std::string& name);
    SingleXMLParser(const SingleXMLParser&) = default;
    SingleXMLParser& operator=(const SingleXMLParser&) = default;
    ~SingleXMLParser() = default;

private:
    std::string m_Name;
};
