/*
 * Parses a float mode's Type, Name and SecondaryName and up to four output groups, then builds a
 * Float from them. PopulateFromXML fills the strings and the group pointers. The build passes run
 * each group that is present, in a fixed order, with the prefix extended by "_FLT". CreateFloat
 * maps Type to a code through TypeTexts and registers one delay with the context's float registry,
 * or two for the combined types.
 */
#include "XML/Parsers/Modules/Float/FloatXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Implements/ActiveSignalXML.h"
#include "XML/Parsers/Modules/Float/AdjustablePowerOutputsXML.h"
#include "XML/Parsers/Modules/Float/DualOutputsXML.h"
#include "XML/Parsers/Modules/Float/PowerOutputsXML.h"
#include "XML/ParseContext.h"
#include "behaviours/Float.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"

#include <array>

namespace XML {

namespace {

// By code - 1.
const std::array<const char*, 9> TypeTexts{{
    "Single",
    "Dual",
    "Power",
    "Adj Power",
    "Pressure",
    "Single / Dual",
    "Single / Power",
    "Dual / Power",
    "Dual / Adj Pwr",
}};

// The first type code with two delays.
const int FirstCombinedType = 6;

// Registers a named delay for the operator. Without the registry (a parser read without
// the start-up's services) the delay stays as it is, which is logged.
void Register(const ParseContext* services, const std::string& name, std::shared_ptr<TimedBehavior> delay)
{
    // An empty name registers nothing and logs nothing; for example, a "Single" float with no Name
    // gets no adjustable delay.
    if (name.empty())
        return;
    if (!services || !services->floats) {
        kit::Log::Error("Float registry missing: delay %s not adjustable", name.c_str());
        return;
    }
    services->floats->AddTimedBehavior(name, std::move(delay));
}

} // namespace

FloatXML::FloatXML() : SingleXMLParser("Float") {}

FloatXML::~FloatXML() = default;

bool FloatXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // A repeated attribute overwrites its string, so the last value wins; once any read fails,
    // result stays false.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Name"))
            result = ReadText(attribute, m_Name, XML_REPORT_SITE, LineFailure(node, "Name")) && result;
        else if (IsNamed(attribute, "SecondaryName"))
            result = ReadText(attribute, m_SecondaryName, XML_REPORT_SITE, LineFailure(node, "Secondary Name")) && result;
        else if (IsNamed(attribute, "Type"))
            result = ReadText(attribute, m_Type, XML_REPORT_SITE, LineFailure(node, "Type")) && result;
    }

    ForEachChildElement(node, [&](const xmlNode* child) {
        // The kinds are tried in order and short-circuit; an unknown child is logged but leaves
        // result unchanged.
        if (!TakeInto(m_ActiveSignal, child) && !TakeInto(m_DualOutputs, child) && !TakeInto(m_PowerOutputs, child) &&
            !TakeInto(m_AdjustableOutputs, child))
            kit::Log::Error("Float unknown child tag: %s  LINE: %i", NameOf(child), LineOf(child));
    });
    return result;
}

template <typename Pass>
void FloatXML::ForEachGroup(Pass&& pass) const
{
    // Groups that are missing are skipped; the order Active, Dual, Power, Adjustable does not
    // depend on document order.
    if (m_ActiveSignal)
        pass(*m_ActiveSignal);
    if (m_DualOutputs)
        pass(*m_DualOutputs);
    if (m_PowerOutputs)
        pass(*m_PowerOutputs);
    if (m_AdjustableOutputs)
        pass(*m_AdjustableOutputs);
}

void FloatXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    ForEachGroup([&](XMLParser& group) { group.BuildModules(modules, name, local); });
}

void FloatXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    ForEachGroup([&](XMLParser& group) { group.UpdateBehaviors(behaviours, name, local); });
}

int FloatXML::GetTypeCode() const
{
    // Example: "Dual / Power" sits at index 7, so its code is 8; an empty or misspelt Type matches
    // nothing and gives 0.
    for (std::size_t i = 0; i < TypeTexts.size(); ++i)
        if (m_Type == TypeTexts[i])
            return static_cast<int>(i) + 1;
    return 0;
}

std::shared_ptr<Float> FloatXML::CreateFloat(const std::string& prefix) const
{
    const int type = GetTypeCode();
    auto floatMode = std::make_shared<Float>(type, prefix, CoreData::TimerFactory::Make(0, false));
    // Code 0 leaves the float unnamed and registers nothing; codes 6 to 9 also name and register
    // the secondary delay. For example, "Dual / Adj Pwr" (9) gets both delays, while "Pressure"
    // (5) gets only the primary.
    if (type > 0) {
        floatMode->SetPrimaryName(m_Name, prefix);
        Register(Context(), m_Name, floatMode->GetPrimaryDelay());
        if (type >= FirstCombinedType) {
            floatMode->SetSecondaryName(m_SecondaryName, prefix);
            Register(Context(), m_SecondaryName, floatMode->GetSecondaryDelay());
        }
    }
    return floatMode;
}

} // namespace XML
