#pragma once

#include "behaviours/BehaviorVisitor.h"
#include "XML/SingleXMLParser.h"

#include <string>

namespace XML {

// "LinearAnalogSensor" below an analog input: creates the voltage sensor of its Number,
// counts it in the in-process item "LinearSensorCount", and makes the input its raw
// value.
class LinearAnalogSensorXML : public SingleXMLParser, public BehaviorVisitor {
public:
    LinearAnalogSensorXML() : SingleXMLParser("LinearAnalogSensor") {}

    bool PopulateFromXML(const xmlNode* node) override;
    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    void VisitLinearAnalogSensor(LinearAnalogSensor& sensor) override;

    unsigned char GetNumber() const { return m_Number; }

private:
    bool m_Local = false;
    unsigned char m_Number = 0;
    std::string m_ItemName;
};

} // namespace XML
