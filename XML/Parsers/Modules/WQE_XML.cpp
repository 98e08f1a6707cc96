/*
 * Sets up the "WQE" parser for the direct module with input and feedback children but no analog
 * ones. Its visit claims the module, then sets each state input and each feedback input.
 */
#include "XML/Parsers/Modules/WQE_XML.h"

#include "XML/Parsers/FeedbackXML.h"
#include "modules/DirectModule.h"

namespace XML {

WQE_XML::WQE_XML()
    : InputModuleXML("WQE", DirectModule::PartNumber, "WQE", "WQE Unknown child tag: %s LINE: %i",
                     {Child::Input, Child::Feedback})
{
}

void WQE_XML::VisitDirectModule(DirectModule& module)
{
    if (!ClaimModule(module))
        return;
    // Each state input is set as plain or inverted according to its flag.
    ForEachStateInput([&module](unsigned int number, bool inverted) {
        if (inverted)
            module.SetInvertedStateInput(number);
        else
            module.SetStateInput(number);
    });
    for (const auto& feedback : GetFeedbacks())
        module.SetFeedbackInput(feedback->GetNumber());
}

} // namespace XML
