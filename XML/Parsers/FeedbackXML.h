#pragma once

#include "XML/SingleXMLParser.h"

#include <functional>
#include <memory>
#include <string>

namespace XML {

// "Feedback": a pulse-count input of a module. Its item is the module's prefix followed
// by "_FB<n>"; the last "SpreaderFeedback" child consumes it.
class FeedbackXML : public SingleXMLParser {
public:
    using Maker = std::function<std::shared_ptr<XMLParser>()>;

    // Registers the maker of the "SpreaderFeedback" parser, which the code that builds
    // it provides, and returns the one it replaces. Without one, such a child is
    // logged as unknown.
    static Maker RegisterSpreaderFeedback(Maker make);

    FeedbackXML();

    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    unsigned char GetNumber() const { return m_Number; }
    const std::shared_ptr<XMLParser>& GetSpreaderFeedback() const { return m_SpreaderFeedback; }

private:
    unsigned char m_Number = 0;
    std::shared_ptr<XMLParser> m_SpreaderFeedback;
};

} // namespace XML
