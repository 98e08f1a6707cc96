#pragma once

#include "behaviours/BehaviorVisitor.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// "LargeWing" below an analog input: creates a large wing over the input's raw range
// and, in the link pass, gives every large wing of the list this input and wing type
// (so with several wing elements every wing ends with the last one linked).
class LargeWingXML : public SingleXMLParser, public BehaviorVisitor {
public:
    LargeWingXML() : SingleXMLParser("LargeWing") {}

    bool PopulateFromXML(const xmlNode* node) override;
    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    void VisitLargeWing(LargeWing& wing) override;

    // The raw range of the input, set by the analog input right after the populate:
    // 4 to the milliamps in "mA", or 0 to the volts in "V".
    void SetRange(double minimum, double maximum, const std::string& unit);

    const std::string& GetType() const { return m_Type; }

private:
    bool m_Local = false;
    double m_Minimum = 0;
    double m_Maximum = 0;
    std::string m_ItemName;
    std::string m_Type;
    std::string m_Unit;
};

} // namespace XML
