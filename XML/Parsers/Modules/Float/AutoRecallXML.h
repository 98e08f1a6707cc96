#pragma once

#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

class AutoRecall;

namespace XML {

// "AutoRecall" of a joystick movement or a switch half: the direction recalls by
// itself. Its "Name" alone (no prefix) is the name under which its time is adjustable;
// a nameless one is registered under "". Its children are not read.
class AutoRecallXML : public SingleXMLParser {
public:
    AutoRecallXML();

    // An unreadable "Name" is reported "<what> -- XML LINE: <line> Name" and gives false.
    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    // A new auto-recall with a timer of its own, registered for the operator under Name
    // with the auto-recall registry of the context (a name registered before keeps its
    // first recall). Without the registry its time is not adjustable, which is logged.
    std::shared_ptr<AutoRecall> CreateAutoRecall() const;

    const std::string& GetRecallName() const { return m_Name; }

private:
    std::string m_Name;
};

} // namespace XML
