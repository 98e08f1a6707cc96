/*
 * Maps an output kind to a condition over configuration items that says whether the hardware
 * configuration enables that kind. A table covers the kinds that one bool item enables. The switch
 * covers the rest: it combines items with auxiliary power, or it compares the spinner and
 * cross-auger parent numbers with 0. Items are fetched through the latest factory, so each call
 * builds new conditions with handles of their own.
 */
#include "CoreData/Conditions/OutputEnabledCondition.h"

#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"

#include <string>

namespace CoreData {

namespace {

ConditionPtr Item(const std::string& name)
{
    return MakeDatumConditionByName(name);
}

std::shared_ptr<Datum<int>> IntItem(const std::string& name)
{
    return Factory::latest()->Get<int>(name);
}

// The configured item, or auxiliary power that is enabled and active.
ConditionPtr ItemOrAuxiliaryPower(const std::string& name)
{
    return MakeOrCondition(Item(name),
                           MakeAndCondition(Item("Config_AuxiliaryPowerEnabled"), Item("AuxiliaryPowerActive")));
}

// The kinds that one bool item enables.
struct ItemKind {
    int kind;
    const char* item;
};
// The tow-plow auger and the tow-plow spinner both follow the same granular item, so two entries
// share it. The table is searched before the switch, so a kind listed here never reaches the
// switch.
const ItemKind ItemKinds[] = {
    {OutputType_Prewet, "XMLConfig_PrewetEnabled"},
    {OutputType_Direct, "XMLConfig_DirectEnabled"},
    {OutputType_DustControl, "XMLConfig_DustControlEnabled"},
    {OutputType_Herbicide, "XMLConfig_HerbicideEnabled"},
    {OutputType_TowPlowAuger, "XMLConfig_TP_GranularEnabled"},
    {OutputType_TowPlowPrewet, "XMLConfig_TP_PrewetEnabled"},
    {OutputType_TowPlowSpinner, "XMLConfig_TP_GranularEnabled"},
    {OutputType_TowPlowDirect, "XMLConfig_TP_DirectEnabled"},
};

} // namespace

ConditionPtr MakeOutputEnabledCondition(int outputType)
{
    for (const ItemKind& entry : ItemKinds)
        if (entry.kind == outputType)
            return Item(entry.item);

    switch (outputType) {
    case OutputType_OnOff:
    case OutputType_Switch:
    case OutputType_Joystick:
        return MakeTrueCondition();
    case OutputType_AugerForward:
        return ItemOrAuxiliaryPower("XMLConfig_GranularEnabled");
    case OutputType_AugerReverse:
        return ItemOrAuxiliaryPower("XMLConfig_AugerReverseEnabled");
    case OutputType_Spinner1:
    case OutputType_Spinner2:
    case OutputType_Spinner3:
    case OutputType_Spinner4: {
        // Enabled by a parent above 0: a negative one disables it.
        const int spinner = outputType - OutputType_Spinner1 + 1;
        return DatumGreaterThanValue<int>(IntItem("XMLConfig_Spinner" + std::to_string(spinner) + "Parent"), 0);
    }
    case OutputType_CrossAuger1:
    case OutputType_CrossAuger2:
    case OutputType_CrossAuger3:
    case OutputType_CrossAuger4: {
        // Enabled by any parent but 0: a negative one enables it.
        const int cross = outputType - OutputType_CrossAuger1 + 1;
        // Unlike the spinners, a parent of -1 leaves a cross auger enabled, while it disables a
        // spinner.
        return MakeNotCondition(
            DatumEqualToValue<int>(IntItem("XMLConfig_CrossAuger" + std::to_string(cross) + "Parent"), 0));
    }
    default:
        // Any kind found neither in the table nor in a case, Error included, is never enabled.
        return MakeFalseCondition();
    }
}

} // namespace CoreData
