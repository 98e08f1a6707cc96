#pragma once

#include "CAN/CanMessage.h"
#include "tools/canopen-node-sim/ModuleProfiles.h"
#include "tools/canopen-node-sim/ValvePlant.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace canopensim {

// The motors behind a valve module: port k (1 to 3) drives a ValvePlant whose counter
// the module sends as its feedback "FB<k>". A port word received sets that motor's duty
// at once; the motors run only while the module is started (its outputs are off
// otherwise), coasting down with their lag.
class ValveFeedback {
public:
    static const unsigned Motors = 3;

    // The profile must be a valve module's (IsValveModule).
    explicit ValveFeedback(const ModuleProfile& profile);

    // Takes the port words a frame for the node carries.
    void HandlePorts(const CanMessage& frame, unsigned char nodeId, double fullScale);
    // Runs every motor for the time, at its duty while started, else at 0.
    void Step(double seconds, double gain, bool started);
    // Puts the counters into the payloads of the PDOs that carry them (by identifier
    // base, the node's identifier set) and returns those bases.
    std::set<std::uint16_t> Fill(std::map<std::uint16_t, CanMessage>& sent, unsigned char nodeId) const;

    double Duty(unsigned motor) const { return m_Motors.at(motor).duty; }
    const ValvePlant& Plant(unsigned motor) const { return m_Motors.at(motor).plant; }

private:
    struct Motor {
        const PdoField* port = nullptr;
        const PdoField* feedback = nullptr;
        ValvePlant plant;
        double duty = 0.0;
    };
    std::vector<Motor> m_Motors;
};

} // namespace canopensim
