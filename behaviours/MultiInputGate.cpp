/*
 * Keeps two results over a growing list of inputs: the gate value in Evaluate, and the OR of the
 * inputs' stuck companions in EvaluateStuck. AddInput subscribes each input and its companion to
 * the matching evaluation. Evaluate runs under Guarded.
 */
#include "behaviours/MultiInputGate.h"

#include "behaviours/InputBinding.h"

MultiInputGate::MultiInputGate(const std::string& kind, std::uint8_t number, bool dominant)
    : LogicGate(kind, number), m_Dominant(dominant), m_StuckOutput(MakeStuckOutput())
{
}

void MultiInputGate::AddInput(const std::string& name, bool local)
{
    auto input = AcquireInput<bool>(name, local);
    // Declaring the companion with false creates it when it is absent, so an input without one
    // counts as not stuck.
    auto stuck = CoreData::Factory::latest()->Declare<bool>(StuckCompanionName(name), false);
    input->changed = [this](CoreData::Datum<bool>&, const bool&) { Evaluate(); };
    stuck->changed = [this](CoreData::Datum<bool>&, const bool&) { EvaluateStuck(); };
    // Both lists grow only after both items have been obtained, so a throw leaves them the same
    // length.
    m_Inputs.push_back(std::move(input));
    m_StuckInputs.push_back(std::move(stuck));
    Evaluate();
    EvaluateStuck();
}

void MultiInputGate::Evaluate()
{
    Guarded([this] {
        for (const auto& input : m_Inputs) {
            // The first input holding the dominant value decides. For OR (dominant true), inputs
            // false, true write true; all false write false.
            if (input->Read() == m_Dominant) {
                m_Output->Write(m_Dominant);
                return;
            }
        }
        m_Output->Write(!m_Dominant);
    });
}

void MultiInputGate::EvaluateStuck()
{
    for (const auto& stuck : m_StuckInputs) {
        if (stuck->Read()) {
            m_StuckOutput->Write(true);
            return;
        }
    }
    m_StuckOutput->Write(false);
}
