/*
 * Reads the ConfigInfo attributes and writes them to three data-store items declared on the latest
 * factory when the object is made. Only HW_Config and Revision are read; other attributes are
 * passed over, and a failure writes nothing and makes no report.
 */
#include "XML/Parsers/ConfigInfoXML.h"

#include "CoreData/Factory.h"
#include "XML/XmlHelper.h"

#include <boost/lexical_cast.hpp>

#include <cstring>
#include <exception>

namespace XML {

ConfigInfoXML::ConfigInfoXML()
    : XMLContainer("ConfigInfo"),
      m_HardwareConfig(CoreData::Factory::latest()->Declare<std::string>("Version_HardwareConfig", "")),
      m_HardwareConfigRevision(CoreData::Factory::latest()->Declare<std::string>("Version_HardwareConfigRev", "")),
      m_HardwareConfigNumber(CoreData::Factory::latest()->Declare<int>("Version_HardwareConfig_int", 0))
{
}

namespace {

// The attribute's text, converted; false when reading or converting throws.
template <typename T>
bool Read(const xmlAttr* attribute, std::string& text, T& value)
{
    try {
        XmlHelper::RetrievePropertyFromChildNode(attribute, text);
        // Any exception from reading or from lexical_cast, including a bad conversion, ends in
        // false.
        value = boost::lexical_cast<T>(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool ConfigInfoXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        const char* name = reinterpret_cast<const char*>(attribute->name);
        std::string text;
        if (std::strcmp(name, "HW_Config") == 0) {
            unsigned int number = 0;
            // Both items are written only after the number converts, so the int and string items
            // never disagree from one attribute.
            if (Read(attribute, text, number)) {
                // A value above the int range keeps its bit pattern, so 4294967295 is written as
                // -1.
                m_HardwareConfigNumber->Write(static_cast<int>(number));
                m_HardwareConfig->Write(text);
            } else {
                result = false;
            }
        } else if (std::strcmp(name, "Revision") == 0) {
            std::string revision;
            // Converting to std::string only checks that the text could be read.
            if (Read(attribute, text, revision))
                m_HardwareConfigRevision->Write(revision);
            else
                result = false;
        }
    }
    return result;
}

// Nothing is built; the items were written during the populate.
void ConfigInfoXML::Build(SystemBehaviorList*, SystemModuleList*) {}

} // namespace XML
