#pragma once

#include "CoreData/Datum.h"
#include "XML/XMLContainer.h"

#include <memory>
#include <string>

namespace XML {

// The "ConfigInfo" section: which configuration the file is. Its number and revision
// are published on the data store as "Version_HardwareConfig_int",
// "Version_HardwareConfig" and "Version_HardwareConfigRev" while the file is read.
// It builds nothing.
class ConfigInfoXML : public XMLContainer {
public:
    // Declares the three version items.
    ConfigInfoXML();

    // "HW_Config" (an unsigned number, sign allowed) goes to the int item as its 32-bit
    // pattern and, as text, to the string item; "Revision" goes to the revision item.
    // An attribute that cannot be read or converted writes nothing and makes the
    // result false, without a report.
    bool PopulateFromXML(const xmlNode* node) override;
    void Build(SystemBehaviorList* behaviours, SystemModuleList* modules) override;

private:
    std::shared_ptr<CoreData::Datum<std::string>> m_HardwareConfig;
    std::shared_ptr<CoreData::Datum<std::string>> m_HardwareConfigRevision;
    std::shared_ptr<CoreData::Datum<int>> m_HardwareConfigNumber;
};

} // namespace XML
