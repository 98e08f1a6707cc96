/*
 * Creates one linear voltage sensor for the element's Number and counts it in an in-process item.
 * In the link pass it visits the behaviour list and gives sensors with that number the input's
 * item name and local flag.
 */
#include "XML/Parsers/Usage/LinearAnalogSensorXML.h"

#include "behaviours/LinearAnalogSensor.h"
#include "behaviours/SystemBehaviorList.h"
#include "CoreData/LocalFactory.h"
#include "XML/Parsers/ElementReading.h"

#include <memory>

namespace XML {

bool LinearAnalogSensorXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    ForEachAttribute(node, "Number", [&](const xmlAttr* attribute) {
        if (!ReadByte(attribute, m_Number, XML_REPORT_SITE, LineFailure(node, "Number")))
            result = false;
    });
    return result;
}

void LinearAnalogSensorXML::BuildBehaviors(SystemBehaviorList* behaviours)
{
    // Incremented once per element built, so two sensor elements raise the count by 2.
    auto count = CoreData::LocalFactory::GetDatum<int>("LinearSensorCount", false);
    count->Write(count->Read() + 1);
    // Without a Number attribute the sensor is created for number 0.
    behaviours->Add(std::make_shared<LinearAnalogSensor>(m_Number, false));
}

void LinearAnalogSensorXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    m_Local = local;
    m_ItemName = prefix;
    behaviours->Accept(*this);
}

void LinearAnalogSensorXML::VisitLinearAnalogSensor(LinearAnalogSensor& sensor)
{
    // Every sensor whose number matches takes the input; the others are left as they are.
    if (sensor.Matches(m_Number))
        sensor.SetInput(m_ItemName, m_Local);
}

} // namespace XML
