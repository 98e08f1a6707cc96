/*
 * Reads an auto-recall's Name and turns it into an AutoRecall with a timer of its own. The recall
 * is registered under that name with the context's auto-recall registry.
 */
#include "XML/Parsers/Modules/Float/AutoRecallXML.h"

#include "XML/ParseContext.h"
#include "XML/Parsers/Attributes.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"

namespace XML {

AutoRecallXML::AutoRecallXML() : SingleXMLParser("AutoRecall") {}

bool AutoRecallXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // Only Name is read and other attributes are passed over; once a read fails, result stays
    // false.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if (IsNamed(attribute, "Name"))
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, LineFailure(node, "Name")) && result;
    return result;
}

std::shared_ptr<AutoRecall> AutoRecallXML::CreateAutoRecall() const
{
    auto recall = std::make_shared<AutoRecall>(m_Name, CoreData::TimerFactory::Make(0, false));
    const ParseContext* services = Context();
    // Without a context or a registry, the recall is still returned, just unregistered.
    if (services && services->autoRecalls)
        services->autoRecalls->AddTimedBehavior(m_Name, recall);
    else
        kit::Log::Error("AutoRecall registry missing: %s not adjustable", m_Name.c_str());
    return recall;
}

} // namespace XML
