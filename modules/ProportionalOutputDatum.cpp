/*
 * Turns a percentage command into a port value through the first applicable minimum/maximum pair.
 * The constructor hooks the command's change handler, and AddUsage hooks each MinMaxInfo. All of
 * these handlers call Update, which recomputes the value and reports it only when it really
 * changes.
 */
#include "modules/ProportionalOutputDatum.h"

#include "modules/AddValidOutput.h"
#include "modules/OutputUsage.h"

#include <algorithm>
#include <climits>
#include <cstdint>

std::shared_ptr<ProportionalOutputDatum> ProportionalOutputDatum::Create(
    const std::shared_ptr<CoreData::Datum<int>>& command, int usage, const std::string& name)
{
    return std::make_shared<ProportionalOutputDatum>(command, usage, name);
}

ProportionalOutputDatum::ProportionalOutputDatum(const std::shared_ptr<CoreData::Datum<int>>& command, int usage,
                                                 const std::string& name)
    : m_Name(name), m_Command(command)
{
    AddUsage(usage);
    // The assignment replaces any handler the command already had; the destructor clears it
    // because the lambda holds this.
    m_Command->changed = [this](CoreData::Datum<int>&, const int&) { Update(); };
}

ProportionalOutputDatum::~ProportionalOutputDatum()
{
    m_Command->changed = nullptr;
}

void ProportionalOutputDatum::AddUsage(int usage)
{
    for (int outputType : ProportionalUsageMap().at(usage)) {
        AddValidOutput(outputType, m_Name);
        auto info = std::make_shared<CoreData::MinMaxInfo>(m_Name, outputType);
        info->SetOnChange([this] { Update(); });
        // The infos keep the order of the usage map, and that order decides which pair Update
        // prefers.
        m_Infos.push_back(std::move(info));
    }
}

int ProportionalOutputDatum::Scale(int command, int minimum, int maximum)
{
    // Both ends come from a list the display edits: their difference and its product
    // with the command need more than 32 bits.
    const std::int64_t span = static_cast<std::int64_t>(maximum) - minimum;
    // Example: command 33, minimum 10, maximum 20 gives span 10, 33 × 10 / 100 = 3 (truncated),
    // result 13.
    const std::int64_t result = minimum + static_cast<std::int64_t>(command) * span / 100;
    return static_cast<int>(std::clamp<std::int64_t>(result, INT_MIN, INT_MAX));
}

void ProportionalOutputDatum::Update()
{
    int result = 0;
    const int command = m_Command->Read();
    // A zero command yields 0 whatever the pair; with no infos at all the value stays 0 too.
    if (command != 0 && !m_Infos.empty()) {
        std::shared_ptr<CoreData::MinMaxInfo> info = m_Infos.front();
        // A single info is used whether or not it is enabled.
        if (m_Infos.size() > 1) {
            for (const auto& candidate : m_Infos) {
                if (candidate->IsEnabled()) {
                    info = candidate;
                    break;
                }
            }
        }
        result = Scale(command, info->GetMinimum(), info->GetMaximum());
    }
    if (result == m_Value)
        return;
    m_Value = result;
    if (changed)
        changed(*this, m_Value);
}
