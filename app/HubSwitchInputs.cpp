/*
 * Fetches the three in-process inputs and six switches, then ties each input to the switch at the
 * same index and copies its current value across.
 */
#include "app/HubSwitchInputs.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"

#include <string>

HubSwitchInputs::HubSwitchInputs()
{
    for (const char* name : {"Hub_IN1", "Hub_IN2", "Hub_IN3"})
        m_Inputs.push_back(CoreData::LocalFactory::GetDatum<bool>(name, false));
    for (int n = 1; n <= 6; ++n)
        m_Switches.push_back(CoreData::Factory::latest()->Get<bool>("Varnoke_SW0" + std::to_string(n)));

    // Bounded by the three inputs, so only switches 0 to 2 are paired.
    for (std::size_t n = 0; n < m_Inputs.size(); ++n) {
        CoreData::Datum<bool>* target = m_Switches[n].get();
        m_Inputs[n]->changed = [target](CoreData::Datum<bool>&, const bool& value) { target->Write(value); };
        target->Write(m_Inputs[n]->Read());
    }
}
