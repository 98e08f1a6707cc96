/*
 * Simulates the feedback of a valve module's motors. The constructor finds each motor's port field
 * among the frames the module receives and its feedback field among those it sends. HandlePorts
 * turns port words into duties, Step advances each motor's plant, and Fill writes the plants'
 * counters into the frames to send.
 */
#include "tools/canopen-node-sim/ValveFeedback.h"

#include <stdexcept>
#include <string>

namespace canopensim {

namespace {

const PdoField* FindField(const std::vector<PdoField>& fields, const std::string& name)
{
    for (const PdoField& field : fields)
        if (field.name == name)
            return &field;
    return nullptr;
}

} // namespace

ValveFeedback::ValveFeedback(const ModuleProfile& profile)
{
    for (unsigned k = 1; k <= Motors; ++k) {
        Motor motor;
        motor.port = FindField(profile.received, "port" + std::to_string(k));
        motor.feedback = FindField(profile.sent, "FB" + std::to_string(k));
        if (!motor.port || !motor.feedback)
            throw std::invalid_argument(std::string(profile.name) + " has no port and feedback " + std::to_string(k));
        m_Motors.push_back(motor);
    }
}

void ValveFeedback::HandlePorts(const CanMessage& frame, unsigned char nodeId, double fullScale)
{
    for (Motor& motor : m_Motors)
        if (motor.port->base + nodeId == frame.m_Id && frame.Carries(motor.port->byte + motor.port->bits / 8 - 1))
            motor.duty = ValveDuty(DecodeField(*motor.port, frame.m_Data), fullScale);
}

void ValveFeedback::Step(double seconds, double gain, bool started)
{
    for (Motor& motor : m_Motors) {
        motor.plant.SetGain(gain);
        // Before start, the plants run with duty 0.
        motor.plant.Step(seconds, started ? motor.duty : 0.0);
    }
}

std::set<std::uint16_t> ValveFeedback::Fill(std::map<std::uint16_t, CanMessage>& sent, unsigned char nodeId) const
{
    std::set<std::uint16_t> bases;
    for (const Motor& motor : m_Motors) {
        // Frames are keyed by base, so motors whose feedback shares a base fill one frame, and a
        // missing frame is created.
        CanMessage& frame = sent[motor.feedback->base];
        frame.m_Id = motor.feedback->base + nodeId;
        EncodeField(*motor.feedback, motor.plant.Counter(), frame.m_Data);
        bases.insert(motor.feedback->base);
    }
    return bases;
}

} // namespace canopensim
