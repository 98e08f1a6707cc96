/*
 * Derives an on/off port's value from a bool command and a level taken from the data-store output
 * list of the output's kind. The constructor reads the list once, then installs change handlers on
 * the list, the command and the level item, so a change in any of them re-runs Update. Update
 * calls this item's own handler only when the computed value differs from the last one it
 * published.
 */
#include "modules/OnOffOutputDatum.h"

#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "modules/AddValidOutput.h"
#include "modules/OutputUsage.h"

namespace CoreData {

std::shared_ptr<OnOffOutputDatum> OnOffOutputDatum::Create(const std::shared_ptr<Datum<bool>>& command, int usage,
                                                           const std::string& name)
{
    // OnOffUsageMap().at throws for a usage that is not on/off before any item is made, so the
    // constructor always receives a valid output type.
    return std::make_shared<OnOffOutputDatum>(command, OnOffUsageMap().at(usage), name);
}

OnOffOutputDatum::OnOffOutputDatum(const std::shared_ptr<Datum<bool>>& command, int outputType,
                                   const std::string& name)
    : m_Command(command), m_Level(DiscreteDatum<int>::Create()),
      m_Outputs(Factory::latest()->Get<ProportionalOutputMap>(OutputsItemName(outputType))), m_Name(name)
{
    AddValidOutput(outputType, m_Name);
    OnOutputsChanged();
    m_Outputs->changed = [this](Datum<ProportionalOutputMap>&, const ProportionalOutputMap&) { OnOutputsChanged(); };
    m_Command->changed = [this](Datum<bool>&, const bool&) { Update(); };
    m_Level->changed = [this](Datum<int>&, const int&) { Update(); };
    // OnOutputsChanged wrote the level before the level's handler existed, so this first Update is
    // what picks up that level.
    Update();
}

OnOffOutputDatum::~OnOffOutputDatum()
{
    m_Outputs->changed = nullptr;
    m_Command->changed = nullptr;
}

void OnOffOutputDatum::OnOutputsChanged()
{
    const ProportionalOutputMap outputs = m_Outputs->Read();
    const auto entry = outputs.find(m_Name);
    // Maximum is truncated to int; writing the level re-runs Update through the level's handler.
    m_Level->Write(entry == outputs.end() ? 0 : static_cast<int>(entry->second.Maximum));
}

void OnOffOutputDatum::Update()
{
    const int value = m_Command->Read() ? m_Level->Read() : 0;
    // m_Value starts at 0, so an off command or a zero level at construction calls no handler.
    if (value == m_Value)
        return;
    m_Value = value;
    if (changed)
        changed(*this, m_Value);
}

} // namespace CoreData
