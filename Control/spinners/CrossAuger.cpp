/*
 * Builds cross auger n as a chained output. Its configured condition holds when
 * "XMLConfig_CrossAuger<n>Parent", read from the latest factory, is anything but 0.
 */
#include "Control/spinners/CrossAuger.h"

#include "CoreData/Conditions/Conditions.h"
#include "CoreData/Factory.h"

#include <string>

CrossAuger::CrossAuger(int n)
    : ChainedOutput(Numbered("CrossAuger", n, CoreData::ParentCondition::CalibUnloadCross(n),
                             // Any parent but "Disabled", negative values too.
                             CoreData::MakeNotCondition(CoreData::DatumEqualToValue<int>(
                                 CoreData::Factory::latest()->Get<int>("XMLConfig_CrossAuger" + std::to_string(n) +
                                                                       "Parent"),
                                 0)),
                             CoreData::ParentCondition::Cross(n)))
{
}
