#include "XML/Parsers/Spreader/BehaviourInputs.h"

#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/Spreader/CameraXML.h"
#include "XML/Parsers/Spreader/GeneralWarningXML.h"
#include "XML/Parsers/Spreader/HeaderBarInputXML.h"
#include "XML/Parsers/Spreader/SpreaderDigitalXML.h"
#include "XML/Parsers/Spreader/SpreaderFeatureXML.h"
#include "XML/Parsers/Spreader/SpreaderWarningXML.h"

#include <memory>

namespace XML {

namespace {

template <typename Parser>
void Register(const char* element)
{
    GenericInputUsageXML::RegisterKind(element, [] { return std::make_shared<Parser>(); });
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
}

} // namespace XML
