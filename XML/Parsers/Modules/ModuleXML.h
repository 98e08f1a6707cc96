#pragma once

#include "XML/SingleXMLParser.h"
#include "modules/ModuleVisitor.h"

#include <string>

class Module;

namespace XML {

// The frame of a module element of the "Modules" section: reads "Module" and "Name",
// hands its children to the kind (TakeChild), creates its module in the module pass
// and then visits the module list to configure it. Its children's items are named
// after the prefix: the stem followed by the module number ("10P2"), or the stem
// alone for the hub.
class ModuleXML : public SingleXMLParser, public ModuleVisitor {
public:
    // Attributes (not on the hub), then every child element, each offered to
    // TakeChild; an unmatched child is logged with the kind's unknown-child format
    // and makes the result false, as does an attribute that cannot be read.
    bool PopulateFromXML(const xmlNode* node) override;
    // Adds the module (not the hub, which always exists), passes the full prefix to
    // the children, then visits the module list.
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    unsigned int GetPartNumber() const { return m_PartNumber; }
    unsigned char GetModuleNumber() const { return m_ModuleNumber; }
    const std::string& GetModuleName() const { return m_ModuleName; }

protected:
    // The hub's frame: no attributes, no number, no part number.
    ModuleXML(const std::string& element, const std::string& stem, const char* unknownChildFormat);
    ModuleXML(const std::string& element, unsigned int partNumber, const std::string& stem, const char* unknownChildFormat);
    ModuleXML(const ModuleXML&) = default;
    ModuleXML& operator=(const ModuleXML&) = default;
    ~ModuleXML() = default;

    // Populates and keeps the child when it is one of the kind's; false otherwise.
    virtual bool TakeChild(const xmlNode* child) = 0;
    // The two naming passes of the children, with the full prefix.
    virtual void BuildChildModules(SystemModuleList* modules, const std::string& prefix, bool local) = 0;
    virtual void UpdateChildBehaviors(SystemBehaviorList* behaviours, const std::string& prefix, bool local) = 0;

    // True when the module is this element's own (its part number and module
    // number); its name is then set to the element's when that is not empty.
    bool ClaimModule(Module& module) const;

private:
    bool m_Numbered;
    unsigned int m_PartNumber;
    std::string m_Stem;
    const char* m_UnknownChildFormat;
    unsigned char m_ModuleNumber = 0;
    std::string m_ModuleName;
};

} // namespace XML
