#pragma once

#include "XML/Parsers/Modules/ModuleXML.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace XML {

class AnalogXML;
class FeedbackXML;
class InputXML;

// A module element whose children are module inputs ("Analog", "Feedback", "Input").
// Each kind accepts some of the three; the passes walk the children kind by kind in
// the kind's order, each kind in document order. The analog inputs build their
// behaviours.
class InputModuleXML : public ModuleXML {
public:
    enum class Child { Analog, Feedback, Input };

    void BuildBehaviors(SystemBehaviorList* behaviours) override;

    const std::list<std::shared_ptr<AnalogXML>>& GetAnalogs() const { return m_Analogs; }
    const std::list<std::shared_ptr<FeedbackXML>>& GetFeedbacks() const { return m_Feedbacks; }
    const std::list<std::shared_ptr<InputXML>>& GetInputs() const { return m_Inputs; }

protected:
    // The hub's frame.
    InputModuleXML(const std::string& element, const std::string& stem, const char* unknownChildFormat,
                   std::vector<Child> children);
    InputModuleXML(const std::string& element, unsigned int partNumber, const std::string& stem,
                   const char* unknownChildFormat, std::vector<Child> children);
    InputModuleXML(const InputModuleXML&) = default;
    InputModuleXML& operator=(const InputModuleXML&) = default;
    ~InputModuleXML();

    bool TakeChild(const xmlNode* child) override;
    void BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local) override;
    void UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local) override;

    // The digital inputs of type "State" and "Inverted State" (exact case), in
    // document order; other types are passed over.
    void ForEachStateInput(const std::function<void(unsigned int number, bool inverted)>& set) const;

private:
    void ForEachChild(const std::function<void(XMLParser& child)>& pass) const;

    std::vector<Child> m_Children;
    std::list<std::shared_ptr<AnalogXML>> m_Analogs;
    std::list<std::shared_ptr<FeedbackXML>> m_Feedbacks;
    std::list<std::shared_ptr<InputXML>> m_Inputs;
};

} // namespace XML
