/*
 * Reads one output's minimum and maximum from its kind's proportional-output list, once at
 * construction and again whenever the list changes, and holds them as int items. The on-change
 * callback runs when that pair changes or when the enabled condition reports.
 */
#include "modules/MinMaxInfo.h"

#include "CoreData/Conditions/OutputEnabledCondition.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "modules/AddValidOutput.h"

namespace CoreData {

namespace {

ProportionalOutputInfo EntryOf(const ProportionalOutputMap& outputs, const std::string& name)
{
    const auto entry = outputs.find(name);
    // A name that is not in the list gives 0 and 0 instead of failing.
    return entry == outputs.end() ? ProportionalOutputInfo{0, 0} : entry->second;
}

} // namespace

MinMaxInfo::MinMaxInfo(const std::string& name, int outputType)
    : m_Name(name), m_Enabled(MakeOutputEnabledCondition(outputType)), m_Minimum(DiscreteDatum<int>::Create()),
      m_Maximum(DiscreteDatum<int>::Create()),
      m_Outputs(Factory::latest()->Get<ProportionalOutputMap>(OutputsItemName(outputType)))
{
    const ProportionalOutputInfo entry = EntryOf(m_Outputs->Read(), m_Name);
    m_Minimum->Write(static_cast<int>(entry.Minimum));
    m_Maximum->Write(static_cast<int>(entry.Maximum));
    // The connection is scoped, so the enabled condition stops calling Notify when this object
    // goes.
    m_EnabledConnection = m_Enabled->Changed.connect([this](bool) { Notify(); });
    m_Outputs->changed = [this](Datum<ProportionalOutputMap>&, const ProportionalOutputMap&) { OnOutputsChanged(); };
}

MinMaxInfo::~MinMaxInfo()
{
    // The list handler captures this, so it is cleared before the object goes.
    m_Outputs->changed = nullptr;
}

void MinMaxInfo::OnOutputsChanged()
{
    const ProportionalOutputInfo entry = EntryOf(m_Outputs->Read(), m_Name);
    const int minimum = static_cast<int>(entry.Minimum);
    const int maximum = static_cast<int>(entry.Maximum);
    // An unchanged pair returns here, so the callback runs only on a real change.
    if (m_Minimum->Read() == minimum && m_Maximum->Read() == maximum)
        return;
    m_Minimum->Write(minimum);
    m_Maximum->Write(maximum);
    Notify();
}

void MinMaxInfo::Notify()
{
    if (m_OnChange)
        m_OnChange();
}

} // namespace CoreData
