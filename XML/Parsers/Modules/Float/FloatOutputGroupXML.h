#pragma once

#include "XML/Parsers/SignalConsumers.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// A group element below "Float": the valve outputs (and, for the on/off groups, the
// generic input elements) that follow one of the float's output items. The float hands
// its own prefix (the direction's item name followed by "_FLT"); the group adds its
// suffix, which gives the float's item of that kind. A group keeps every child in
// document order, or only the last of each kind; a child of another kind is logged
// with the group's format and skipped, and the result stays true. In the link pass
// only the input elements take part.
class FloatOutputGroupXML : public SingleXMLParser {
public:
    ~FloatOutputGroupXML();
    FloatOutputGroupXML(const FloatOutputGroupXML&) = delete;
    FloatOutputGroupXML& operator=(const FloatOutputGroupXML&) = delete;

    bool PopulateFromXML(const xmlNode* node) override;
    // The input elements, then the valve outputs with the group's usage.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return m_Suffix; }

    const SignalConsumers& GetConsumers() const { return m_Consumers; }

protected:
    // takesInputs: generic input elements are accepted besides "ValveOutput".
    // keepsAll: every child is kept, else the last of each kind.
    // unknownChildFormat: the error line of a child of another kind (name, line).
    FloatOutputGroupXML(const std::string& element, const std::string& suffix, OutputUsage usage, bool takesInputs,
                        bool keepsAll, const char* unknownChildFormat);

private:
    const std::string m_Suffix;
    const bool m_TakesInputs;
    const char* const m_UnknownChildFormat;
    SignalConsumers m_Consumers;
};

} // namespace XML
