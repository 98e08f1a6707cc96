/*
 * Reads one joystick element into its main function, alternate functions, combos and optional
 * pushbutton, then feeds later passes from that parsed state. PopulateFromXML must run first,
 * because every later pass names things through ChildPrefix, which depends on m_Number.
 * BuildModules and UpdateBehaviors walk the main function, alternates and pushbutton in that
 * order. Create builds the Joystick behaviour from the same objects, and the three mask getters
 * turn m_Number and m_Type into one-bit masks for the owning module.
 */
#include "XML/Parsers/Modules/Joystick/JoystickXML.h"

#include "CoreData/FatalError.h"
#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Modules/Joystick/AltFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/ComboXML.h"
#include "XML/Parsers/Modules/Joystick/MainFunctionXML.h"
#include "XML/Parsers/Modules/Joystick/PushbuttonXML.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/joysticks/Combo.h"
#include "behaviours/joysticks/Joystick.h"
#include "kit/Log.h"

namespace XML {

// The main function exists from construction, so the later passes can dereference it even when the
// XML has no "MainFunction" child.
JoystickXML::JoystickXML() : SingleXMLParser("Joystick"), m_MainFunction(std::make_shared<MainFunctionXML>()) {}

JoystickXML::~JoystickXML() = default;

bool JoystickXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    bool numbered = false;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        bool read = true;
        if (IsNamed(attribute, "Number")) {
            numbered = true;
            // A failed read does not stop the loop, so the remaining attributes are still read.
            read = ReadByte(attribute, m_Number, XML_REPORT_SITE, LineFailure(node, "Number"));
        } else if (IsNamed(attribute, "Type")) {
            read = ReadText(attribute, m_Type, XML_REPORT_SITE, LineFailure(node, "Type"));
        } else if (IsNamed(attribute, "Default")) {
            read = ReadByte(attribute, m_Default, XML_REPORT_SITE, LineFailure(node, "Default"));
        }
        result = result && read;
    }
    // A missing Number does not change the result, but m_Number stays 0, and any mask getter that
    // reaches GetJsBitMask will then report a fatal error.
    if (!numbered)
        kit::Log::Error("Joystick without Number  LINE: %i", LineOf(node));

    // A child is tried as main, alternate, combo, then pushbutton. Candidates are allocated before
    // Matches and discarded when they do not match. Repeated "MainFunction" children all populate
    // the same object.
    ForEachChildElement(node, [&](const xmlNode* child) {
        if (m_MainFunction->Matches(child)) {
            PopulateChild(*m_MainFunction, child);
            return;
        }
        auto alternate = std::make_shared<AltFunctionXML>();
        if (alternate->Matches(child)) {
            PopulateChild(*alternate, child);
            // An unusable alternate is still populated, so its errors are logged, but it is not
            // kept.
            if (alternate->IsUsable())
                m_AltFunctions.push_back(alternate);
            return;
        }
        auto combo = std::make_shared<ComboXML>();
        if (combo->Matches(child)) {
            PopulateChild(*combo, child);
            m_Combos.push_back(combo);
            return;
        }
        auto pushbutton = std::make_shared<PushbuttonXML>();
        if (pushbutton->Matches(child)) {
            PopulateChild(*pushbutton, child);
            // A later "Pushbutton" child replaces an earlier one.
            m_Pushbutton = pushbutton;
            return;
        }
        kit::Log::Error("Joystick Unknown child tag: %s LINE: %i", NameOf(child), LineOf(child));
        // The rest of the children are still read after an unknown one.
        result = false;
    });
    return result;
}

void JoystickXML::BuildModules(SystemModuleList* modules, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    // The main function gets local true whatever the caller passed; combos build no modules here.
    m_MainFunction->BuildModules(modules, name, true);
    for (const auto& alternate : m_AltFunctions)
        alternate->BuildModules(modules, name, local);
    if (m_Pushbutton)
        m_Pushbutton->BuildModules(modules, name, local);
}

void JoystickXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local)
{
    const std::string name = ChildPrefix(prefix);
    // Unlike BuildModules, the main function here receives the caller's local.
    m_MainFunction->UpdateBehaviors(behaviours, name, local);
    for (const auto& alternate : m_AltFunctions)
        alternate->UpdateBehaviors(behaviours, name, local);
    if (m_Pushbutton)
        m_Pushbutton->UpdateBehaviors(behaviours, name, local);
}

std::uint8_t JoystickXML::GetJsBitMask(std::uint8_t number, const std::string& where)
{
    // Number 1 gives 0x01, 3 gives 1 << 2 = 0x04, and 5 gives 0x10. Number 0, left by a missing
    // attribute, falls through to the fatal report.
    if (number >= 1 && number <= 5)
        return static_cast<std::uint8_t>(1u << (number - 1));
    ReportFatalError("JoystickXML::GetJsBitMask(): Invalid JS Number!" + where);
    return 0;
}

std::uint8_t JoystickXML::GetPrimaryAxisMask() const
{
    // Example: Type "FB" with Number 2 gives 0x02. Any other Type gives 0 without checking the
    // number.
    return m_Type == "LR" || m_Type == "FB" || m_Type == "Dual" ? GetJsBitMask(m_Number, Where("Number")) : 0;
}

std::uint8_t JoystickXML::GetSecondaryAxisMask() const { return m_Type == "Dual" ? GetJsBitMask(m_Number, Where("Number")) : 0; }

std::uint8_t JoystickXML::GetInterlockMask() const
{
    // With no pushbutton, or a non-interlock one, the result is 0 and m_Number is not checked.
    return m_Pushbutton && m_Pushbutton->IsInterlock() ? GetJsBitMask(m_Number, Where("Number")) : 0;
}

void JoystickXML::Create(SystemBehaviorList* behaviours, const std::string& prefix, const std::string& partName,
                         std::uint8_t moduleNumber)
{
    const std::string name = ChildPrefix(prefix);
    auto joystick = std::make_shared<Joystick>(name, m_Type, partName, moduleNumber, m_Number, m_Default);
    // Function 0 is the main function; alternates fill the slots named by their own numbers.
    m_MainFunction->BuildFunction(name, joystick->GetFunction(0));
    for (const auto& alternate : m_AltFunctions)
        alternate->BuildFunction(name, joystick->GetFunction(alternate->GetNumber()));
    for (const auto& parsed : m_Combos) {
        // A combo number for which the joystick returns nothing, or something that is not a Combo,
        // is skipped silently. A combo's functions are looked up by number on the joystick.
        const auto combo = std::dynamic_pointer_cast<Combo>(joystick->GetCombo(parsed->GetNumber()));
        if (!combo)
            continue;
        combo->SetName(parsed->GetName());
        for (const std::uint8_t function : parsed->GetFunctions())
            combo->AddFunction(joystick->GetFunction(function));
    }
    // Initialize runs only after every function and combo has been filled, and the joystick is
    // added to the list afterwards.
    joystick->Initialize();
    behaviours->Add(joystick);
}

} // namespace XML
