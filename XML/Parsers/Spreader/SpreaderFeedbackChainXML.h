#pragma once

#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

namespace XML {

class SpreaderFeedbackXML;

// "SpreaderFeedbackChain": the feedback item a controller forwards ("<Type>FeedbackChainOut",
// "TP_..." for a Type beginning with "Tow") feeds the feedback counter its
// "SpreaderFeedback" child names.
class SpreaderFeedbackChainXML : public SingleXMLParser {
public:
    SpreaderFeedbackChainXML();
    ~SpreaderFeedbackChainXML();

    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;

    const std::string& GetItemName() const { return m_ItemName; }
    const std::shared_ptr<SpreaderFeedbackXML>& GetFeedback() const { return m_Feedback; }

    // The feedback item of a Type (not checked against any table).
    static std::string FeedbackItemName(const std::string& type);

private:
    std::string m_ItemName;
    std::shared_ptr<SpreaderFeedbackXML> m_Feedback;
};

} // namespace XML
