#pragma once

#include "Control/model/OutputList.h"

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// The row of four outputs of the spinners or the cross augers (Output is a
// ChainedOutput). An output the configuration does not give to the function
// carries its chain-in; while the spreader is locked or the spreading system is
// not active every output, chained or not, carries 0. Output and display duties are write-cached, so steady duties cause no
// traffic.
template <typename Output>
class ChainedOutputs {
public:
    static constexpr std::size_t Count = 4;
    using Duties = std::array<int, Count>;

    ChainedOutputs() = default;
    ChainedOutputs(const ChainedOutputs&) = delete;
    ChainedOutputs& operator=(const ChainedOutputs&) = delete;
    // The items may outlive the row; their handlers go with it.
    ~ChainedOutputs()
    {
        connections.clear();
        for (const auto& output : outputs)
            output->chainIn->changed = nullptr;
    }

    void Add(std::shared_ptr<Output> output) { outputs.push_back(std::move(output)); }

    // Registers every named output duty in the list; from then on each is driven
    // through the handle the list gives back.
    void Register(OutputList& list)
    {
        for (const auto& output : outputs)
            if (!output->outputName.empty())
                output->outputDuty = list.AddDuty(output->outputName, output->outputDuty);
    }
    const std::vector<std::shared_ptr<Output>>& Outputs() const { return outputs; }
    Output& operator[](std::size_t i) const { return *outputs[i]; }

    // Calls onRunningChanged on each change of a running condition, and
    // onChainInChanged on each change of a chain-in item.
    void Connect(const std::function<void()>& onRunningChanged, const std::function<void()>& onChainInChanged)
    {
        for (const auto& output : outputs)
            connections.emplace_back(output->running->Changed.connect([onRunningChanged](bool) { onRunningChanged(); }));
        for (const auto& output : outputs)
            output->chainIn->changed = [onChainInChanged](auto&, const int&) { onChainInChanged(); };
    }

    // `held`: the spreader is locked or the spreading system not active.
    void Drive(bool held, const Duties& duties)
    {
        for (std::size_t i = 0; i < outputs.size() && i < Count; ++i) {
            Output& output = *outputs[i];
            if (held)
                output.value = 0;
            else if (output.configured->Evaluate())
                output.value = duties[i];
            else
                output.value = output.chainIn->Read();
            output.outputDuty->Write(output.value);
        }
    }

    // Each configured output's duty to the display, 0 for the others.
    void Show()
    {
        for (const auto& output : outputs)
            output->displayDuty->Write(output->configured->Evaluate() ? output->value : 0);
    }

    // The percentage, truncated, for the outputs whose calibration (or running)
    // condition holds now, 0 for the others.
    Duties Selected(double percent, bool calibration) const
    {
        Duties duties{};
        const int duty = TruncatedDuty(percent);
        for (std::size_t i = 0; i < outputs.size() && i < Count; ++i)
            duties[i] = (calibration ? outputs[i]->calibration : outputs[i]->running)->Evaluate() ? duty : 0;
        return duties;
    }

    // Tried in order, up to the first that holds.
    bool AnyRunning() const
    {
        return std::any_of(outputs.begin(), outputs.end(), [](const auto& output) { return output->running->Evaluate(); });
    }

    // Control states 2 to 9 drive one output at a fixed duty.
    static bool IsTestState(int state) { return state >= 2 && state <= 9; }

    // The fixed test duties of control states 2 to 9: output (state - 2) / 2 + 1 at
    // 1 % for an even state, 100 % for an odd one, the others 0.
    static Duties TestDuties(int state)
    {
        Duties duties{};
        const int index = (state - 2) / 2;
        if (state >= 2 && index < static_cast<int>(Count))
            duties[static_cast<std::size_t>(index)] = state % 2 == 0 ? 1 : 100;
        return duties;
    }

    // A percentage as a duty: truncated toward zero, held inside the int range.
    static int TruncatedDuty(double percent)
    {
        if (std::isnan(percent))
            return 0;
        return static_cast<int>(std::clamp(percent, static_cast<double>(std::numeric_limits<int>::min()),
                                           static_cast<double>(std::numeric_limits<int>::max())));
    }

private:
    std::vector<std::shared_ptr<Output>> outputs;
    std::vector<boost::signals2::scoped_connection> connections;
};
