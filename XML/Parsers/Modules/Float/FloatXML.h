#pragma once

#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>

class Float;

namespace XML {

class ActiveSignalXML;
class AdjustablePowerOutputsXML;
class DualOutputsXML;
class PowerOutputsXML;

// "Float" of a joystick movement or a switch half: the float mode of that direction.
// "Type" picks the float's kind (GetTypeCode), "Name" and "SecondaryName" the names
// under which its delays are adjustable. Its output groups bind valve outputs and
// inputs to the float's items: the direction's item name followed by "_FLT" and the
// group's suffix.
class FloatXML : public SingleXMLParser {
public:
    FloatXML();
    ~FloatXML();
    FloatXML(const FloatXML&) = delete;
    FloatXML& operator=(const FloatXML&) = delete;

    // An attribute that cannot be read is reported "<what> -- XML LINE: <line> Name"
    // (" Secondary Name", " Type") and gives false. A later group of a kind replaces
    // the earlier one; other children are logged and skipped.
    bool PopulateFromXML(const xmlNode* node) override;
    // The groups "ActiveSignal", "DualOutputs", "PowerOutputs", "AdjustableOutputs".
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override { return "_FLT"; }

    // "Single" 1, "Dual" 2, "Power" 3, "Adj Power" 4, "Pressure" 5, "Single / Dual" 6,
    // "Single / Power" 7, "Dual / Power" 8, "Dual / Adj Pwr" 9 (exact text); else 0.
    int GetTypeCode() const;

    // A new float of the direction whose item name is prefix, with a timer of its own.
    // A float of a known type gets its outputs and its named delays registered for the
    // operator with the float registry of the context (a name registered before keeps
    // its first delay; without the registry the delays are not adjustable, which is
    // logged).
    std::shared_ptr<Float> CreateFloat(const std::string& prefix) const;

    const std::string& GetFloatName() const { return m_Name; }
    const std::string& GetSecondaryName() const { return m_SecondaryName; }
    const std::string& GetType() const { return m_Type; }
    const std::shared_ptr<ActiveSignalXML>& GetActiveSignal() const { return m_ActiveSignal; }
    const std::shared_ptr<DualOutputsXML>& GetDualOutputs() const { return m_DualOutputs; }
    const std::shared_ptr<PowerOutputsXML>& GetPowerOutputs() const { return m_PowerOutputs; }
    const std::shared_ptr<AdjustablePowerOutputsXML>& GetAdjustableOutputs() const { return m_AdjustableOutputs; }

private:
    template <typename Pass>
    void ForEachGroup(Pass&& pass) const;

    std::string m_Name;
    std::string m_SecondaryName;
    std::string m_Type;
    std::shared_ptr<ActiveSignalXML> m_ActiveSignal;
    std::shared_ptr<DualOutputsXML> m_DualOutputs;
    std::shared_ptr<PowerOutputsXML> m_PowerOutputs;
    std::shared_ptr<AdjustablePowerOutputsXML> m_AdjustableOutputs;
};

} // namespace XML
