#pragma once

#include "behaviours/SystemBehavior.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>
#include <memory>
#include <string>

// A numbered logic block: reads bool items and writes the in-process bool item named
// after its kind and number ("XML_AND<n>" and so on).
//
// A loop of blocks with an odd number of inversions never settles: each write
// triggers the next. Every evaluation therefore runs through Guarded, which stops a
// block nested deeper than MaxNesting in its own evaluations, logs the loop and reports
// it once as a fatal error, so that the next start runs in recovery mode. Loops that
// settle never get near the bound.
class LogicGate : public SystemBehavior {
public:
    static constexpr int MaxNesting = 32;

    // The argument in full: a number above 255 matches no block.
    bool HasNumber(unsigned int number) const { return number == m_Number; }

    // The bool data-store item that is true while the source of the named item is stuck.
    static std::string StuckCompanionName(const std::string& itemName) { return "XML_" + itemName + "Stuck"; }

protected:
    LogicGate(const std::string& kind, std::uint8_t number);

    // The block's stuck flag, the stuck companion of its own output (declared false).
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> MakeStuckOutput() const;

    template <typename Evaluation>
    void Guarded(Evaluation&& evaluation)
    {
        if (m_Nesting >= MaxNesting) {
            StopLoop();
            return;
        }
        Nesting nested(m_Nesting);
        evaluation();
    }

    const std::string m_OutputName;
    const std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Output;

private:
    struct Nesting {
        explicit Nesting(int& depth) : depth(depth) { ++depth; }
        ~Nesting() { --depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
        int& depth;
    };

    void StopLoop();

    const std::uint8_t m_Number;
    int m_Nesting = 0;
    bool m_LoopReported = false;
};
