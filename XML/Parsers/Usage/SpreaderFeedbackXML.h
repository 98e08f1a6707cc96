#pragma once

#include "behaviours/SpreaderFeedback.h"
#include "XML/Parsers/Spreader/KeywordInputXML.h"

namespace XML {

// "SpreaderFeedback" below a feedback input or a feedback chain: the counts feed the
// built-in feedback counter of its Type.
class SpreaderFeedbackXML : public KeywordInputXML<SpreaderFeedback> {
public:
    SpreaderFeedbackXML() : KeywordInputXML("SpreaderFeedback", "Type", "") {}

    void VisitSpreaderFeedback(SpreaderFeedback& behaviour) override { Bind(behaviour); }

protected:
    void ReportUnknown(const std::string& text, const xmlNode* node) override
    {
        kit::Log::Error("Spreader Feedback XML - Unknown Feedback: %s LINE: %i", text.c_str(), LineOf(node));
    }
};

} // namespace XML
