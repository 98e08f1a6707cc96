/*
 * Reads an "Application" element's Feature and Parent texts and maps the feature to configuration
 * items through two lookup tables. Flag rows name a bool flag item and, for most rows, a contains
 * item. Value rows name a contains item and an int item, whose value is either the parent code or
 * the fixed directional spinner type. Lookups are exact, case-sensitive text matches scanned in
 * table order. The getters write the contains item true on every call, so they need the items
 * declared first, as ImplementsXML::Build does.
 */
#include "XML/Parsers/Implements/ApplicationXML.h"

#include "CoreData/Factory.h"
#include "XML/Parsers/ElementReading.h"

#include <array>

namespace XML {

namespace {

// One flag row: the Feature text it matches, the contains item to set, and the bool item handed to
// the implement.
struct FlagFeature {
    const char* feature;
    const char* contains; // null: none
    const char* flag;
};

// The four Multilane rows and Demo Mode have no contains item. No feature text here also appears
// in ValueFeatures, so a feature matches at most one table.
const std::array<FlagFeature, 16> FlagFeatures{{
    {"Granular", "XMLConfig_ContainsGranular", "XMLConfig_GranularEnabled"},
    {"Auger Reverse", "XMLConfig_ContainsAugerReverse", "XMLConfig_AugerReverseEnabled"},
    {"Prewet", "XMLConfig_ContainsPrewet", "XMLConfig_PrewetEnabled"},
    {"Direct", "XMLConfig_ContainsDirect", "XMLConfig_DirectEnabled"},
    {"Dual Boom", "XMLConfig_ContainsDualBoom", "XMLConfig_DirectDualBoomEnabled"},
    {"Multilane", nullptr, "XMLConfig_DirectMultiLaneEnabled"},
    {"Tow Plow Granular", "XMLConfig_ContainsTowPlowGranular", "XMLConfig_TP_GranularEnabled"},
    {"Tow Plow Prewet", "XMLConfig_ContainsTowPlowPrewet", "XMLConfig_TP_PrewetEnabled"},
    {"Tow Plow Direct", "XMLConfig_ContainsTowPlowDirect", "XMLConfig_TP_DirectEnabled"},
    {"Tow Dual Boom", "XMLConfig_ContainsTowPlowDualBoom", "XMLConfig_TP_DirectDualBoomEnabled"},
    {"Tow Multilane", nullptr, "XMLConfig_TP_DirectMultiLaneEnabled"},
    {"Dust", "XMLConfig_ContainsDustControl", "XMLConfig_DustControlEnabled"},
    {"Dust Multilane", nullptr, "XMLConfig_DustControlMultiLaneEnabled"},
    {"Herbicide", "XMLConfig_ContainsHerbicide", "XMLConfig_HerbicideEnabled"},
    {"Herbicide Multilane", nullptr, "XMLConfig_HerbicideMultiLaneEnabled"},
    {"Demo Mode", nullptr, "DemoMode"},
}};

// One value row. When fromParent is true, the value is ParentCode of the element's Parent text.
struct ValueFeature {
    const char* feature;
    const char* contains;
    const char* item;
    bool fromParent; // else the value is the directional spinner's 2
};

// Cross 1 and Cross 3 share one contains item, and Cross 2 and Cross 4 share another. Every row
// has a contains item, which is why DeclareFeatureItems declares it without a null check.
const std::array<ValueFeature, 9> ValueFeatures{{
    {"Directional Spinner", "XMLConfig_ContainsDirectionalSpinner", "XMLConfig_SpinnerType", false},
    {"Spinner 1", "XMLConfig_ContainsSpinner", "XMLConfig_Spinner1Parent", true},
    {"Spinner 2", "XMLConfig_ContainsSpinner2", "XMLConfig_Spinner2Parent", true},
    {"Spinner 3", "XMLConfig_ContainsSpinner3", "XMLConfig_Spinner3Parent", true},
    {"Spinner 4", "XMLConfig_ContainsSpinner4", "XMLConfig_Spinner4Parent", true},
    {"Cross 1", "XMLConfig_ContainsCrossAuger", "XMLConfig_CrossAuger1Parent", true},
    {"Cross 2", "XMLConfig_ContainsDualCross", "XMLConfig_CrossAuger2Parent", true},
    {"Cross 3", "XMLConfig_ContainsCrossAuger", "XMLConfig_CrossAuger3Parent", true},
    {"Cross 4", "XMLConfig_ContainsDualCross", "XMLConfig_CrossAuger4Parent", true},
}};

// The value given to the one row with fromParent false, whatever Parent says.
constexpr int DirectionalSpinnerType = 2;

// A parent's code is its index plus one, so reordering this array changes every code. For example,
// "Cross" at index 5 gives 6.
const std::array<const char*, 10> Parents{
    {"Auger 1", "Auger 2", "Auger", "Cross 1", "Cross 2", "Cross", "Cross 3", "Cross 4", "Secondary Cross", "Auger/Direct"}};

// Returns the first row whose feature text equals the given text, or null when none does (for
// example, an empty Feature).
template <typename Row, std::size_t N>
const Row* FindFeature(const std::array<Row, N>& table, const std::string& feature)
{
    for (const auto& row : table)
        if (feature == row.feature)
            return &row;
    return nullptr;
}

// Null means the row has no contains item, so nothing is written.
void SetContains(const char* contains)
{
    if (contains)
        CoreData::Factory::latest()->Get<bool>(contains)->Write(true);
}

} // namespace

bool ApplicationXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    // ReadText is evaluated before "&& result", so every attribute is still read after an earlier
    // failure, while one failure keeps the result false.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
        if (IsNamed(attribute, "Feature"))
            result = ReadText(attribute, m_Feature, XML_REPORT_SITE, PropertyFailure("Feature")) && result;
        else if (IsNamed(attribute, "Parent"))
            result = ReadText(attribute, m_Parent, XML_REPORT_SITE, "  - XML Property: Parent") && result;
    }
    return result;
}

// Used by BuildImplement to decide which getter to call.
bool ApplicationXML::IsFlagFeature() const { return FindFeature(FlagFeatures, m_Feature) != nullptr; }

bool ApplicationXML::IsValueFeature() const { return FindFeature(ValueFeatures, m_Feature) != nullptr; }

std::shared_ptr<CoreData::Datum<bool>> ApplicationXML::GetFlagItem() const
{
    const FlagFeature* row = FindFeature(FlagFeatures, m_Feature);
    if (!row)
        return nullptr;
    // The contains item is set only for a matched feature, and again on every call.
    SetContains(row->contains);
    return CoreData::Factory::latest()->Get<bool>(row->flag);
}

std::pair<std::shared_ptr<CoreData::Datum<int>>, int> ApplicationXML::GetValueItem() const
{
    const ValueFeature* row = FindFeature(ValueFeatures, m_Feature);
    if (!row)
        return {nullptr, 0};
    SetContains(row->contains);
    // Example: Feature "Spinner 2" with Parent "Cross" gives item XMLConfig_Spinner2Parent with
    // value 6. Feature "Directional Spinner" gives XMLConfig_SpinnerType with value 2, whatever
    // the Parent.
    return {CoreData::Factory::latest()->Get<int>(row->item), row->fromParent ? ParentCode(m_Parent) : DirectionalSpinnerType};
}

int ApplicationXML::ParentCode(const std::string& parent)
{
    for (std::size_t i = 0; i < Parents.size(); ++i)
        if (parent == Parents[i])
            return static_cast<int>(i) + 1;
    // An empty or misspelled parent also gives 0.
    return 0;
}

void ApplicationXML::DeclareFeatureItems()
{
    auto factory = CoreData::Factory::latest();
    // Flag items default to false, and rows without a contains item declare only their flag.
    for (const auto& row : FlagFeatures) {
        if (row.contains)
            factory->Declare<bool>(row.contains, false);
        factory->Declare<bool>(row.flag, false);
    }
    for (const auto& row : ValueFeatures) {
        // Value items default to 0. Shared contains items are declared once per row that names
        // them.
        factory->Declare<bool>(row.contains, false);
        factory->Declare<int>(row.item, 0);
    }
}

} // namespace XML
