#pragma once

#include "CoreData/Datum.h"

#include <memory>
#include <vector>

// Mirrors the hub module's digital inputs 1 to 3 (in-process items "Hub_IN1".."Hub_IN3")
// to the telematics unit's switch inputs "Varnoke_SW01".."Varnoke_SW03": once at
// construction and on every notification of an input, equal value or not. The switches
// "Varnoke_SW01".."Varnoke_SW06" must exist; 4 to 6 are held but never written.
class HubSwitchInputs {
public:
    HubSwitchInputs();
    HubSwitchInputs(const HubSwitchInputs&) = delete;
    HubSwitchInputs& operator=(const HubSwitchInputs&) = delete;

private:
    std::vector<std::shared_ptr<CoreData::Datum<bool>>> m_Inputs;
    std::vector<std::shared_ptr<CoreData::Datum<bool>>> m_Switches;
};
