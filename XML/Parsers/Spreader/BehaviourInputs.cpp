/*
 * Registers factory functions so that usage element names resolve to their parser classes. Six
 * behaviour-binding elements are registered with the generic input usage, three usages with analog
 * inputs, and the spreader feedback usage with feedback inputs. Each factory call creates a fresh
 * parser through Make.
 */
#include "XML/Parsers/Spreader/BehaviourInputs.h"

#include "XML/Parsers/AnalogXML.h"
#include "XML/Parsers/FeedbackXML.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/Spreader/CameraXML.h"
#include "XML/Parsers/Spreader/GeneralWarningXML.h"
#include "XML/Parsers/Spreader/HeaderBarInputXML.h"
#include "XML/Parsers/Spreader/SpreaderDigitalXML.h"
#include "XML/Parsers/Spreader/SpreaderFeatureXML.h"
#include "XML/Parsers/Spreader/SpreaderWarningXML.h"
#include "XML/Parsers/Usage/LargeWingXML.h"
#include "XML/Parsers/Usage/LinearAnalogSensorXML.h"
#include "XML/Parsers/Usage/SpreaderAnalogXML.h"
#include "XML/Parsers/Usage/SpreaderFeedbackXML.h"

#include <memory>

namespace XML {

namespace {

template <typename Parser>
std::shared_ptr<XMLParser> Make()
{
    // The new parser is returned as the base XMLParser, so one factory signature serves every
    // kind.
    return std::make_shared<Parser>();
}

template <typename Parser>
void Register(const char* element)
{
    // Each element name is paired with the factory of its parser class.
    GenericInputUsageXML::RegisterKind(element, Make<Parser>);
}

} // namespace

void RegisterBehaviourInputs()
{
    Register<CameraXML>("Camera");
    Register<GeneralWarningXML>("GeneralWarning");
    Register<HeaderBarInputXML>("HeaderBarInput");
    Register<SpreaderDigitalXML>("SpreaderDigital");
    Register<SpreaderFeatureXML>("SpreaderFeature");
    Register<SpreaderWarningXML>("SpreaderWarning");

    // An analog usage pairs a factory with a range hook; nullptr means the usage takes no range.
    AnalogXML::RegisterUsage("LinearAnalogSensor", {Make<LinearAnalogSensorXML>, nullptr});
    AnalogXML::RegisterUsage("SpreaderAnalog", {Make<SpreaderAnalogXML>, nullptr});
    // The LargeWing hook casts the generic usage back to LargeWingXML to pass on the analog
    // input's minimum, maximum and unit. The cast relies on the paired factory having created a
    // LargeWingXML.
    AnalogXML::RegisterUsage("LargeWing", {Make<LargeWingXML>, [](XMLParser& usage, double minimum, double maximum,
                                                                   const std::string& unit) {
                                 static_cast<LargeWingXML&>(usage).SetRange(minimum, maximum, unit);
                             }});
    FeedbackXML::RegisterSpreaderFeedback(Make<SpreaderFeedbackXML>);
}

} // namespace XML
