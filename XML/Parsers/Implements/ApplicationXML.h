#pragma once

#include "CoreData/Datum.h"
#include "XML/SingleXMLParser.h"

#include <memory>
#include <string>
#include <utility>

namespace XML {

// "Application" of an implement: a spreading feature the implement brings. A flag
// feature gives a bool item that follows the implement's active state, a value feature
// an int item that holds its value while the implement is active; both set the
// configuration's "XMLConfig_Contains..." item of the feature true (when it has one).
// Other Feature texts are kept and add nothing.
class ApplicationXML : public SingleXMLParser {
public:
    ApplicationXML() : SingleXMLParser("Application") {}

    bool PopulateFromXML(const xmlNode* node) override;
    void UpdateBehaviors(SystemBehaviorList*, std::string, bool) override {}

    bool IsFlagFeature() const;
    bool IsValueFeature() const;
    // Writes the contains item true and returns the flag item. Only for a flag feature.
    std::shared_ptr<CoreData::Datum<bool>> GetFlagItem() const;
    // Writes the contains item true and returns the value item with its value: 2 for a
    // directional spinner, else the parent code. Only for a value feature.
    std::pair<std::shared_ptr<CoreData::Datum<int>>, int> GetValueItem() const;

    // The function feeding a spinner or cross auger ("Auger 1" 1 ... "Auger/Direct"
    // 10); any other text gives 0.
    static int ParentCode(const std::string& parent);
    // Declares every contains, flag and value item of the feature tables that does not
    // exist yet, with false or 0.
    static void DeclareFeatureItems();

    const std::string& GetFeature() const { return m_Feature; }
    const std::string& GetParent() const { return m_Parent; }

private:
    std::string m_Feature;
    std::string m_Parent;
};

} // namespace XML
