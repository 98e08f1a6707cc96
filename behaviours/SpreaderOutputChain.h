#pragma once

#include "behaviours/InputBinding.h"
#include "behaviours/SystemBehavior.h"

#include <memory>
#include <string>

// Carries one spreading output's duty into another kind's chained input: every new
// value of "<input kind>OutputDC" is copied to "<output kind>ChainIn" (both in-process
// int items, the kinds named by their output usage codes). Bound from construction;
// nothing is copied until the duty is next written. A code without a chain stem is
// logged and leaves that side unnamed, so the chain does nothing.
class SpreaderOutputChain : public SystemBehavior {
public:
    // where ends the log line of a code without a chain stem (the place in the file the
    // chain comes from, "  LINE: 12").
    SpreaderOutputChain(int inputType, int outputType, const std::string& where = std::string());

    int GetInputType() const { return m_InputType; }
    int GetOutputType() const { return m_OutputType; }

    void Accept(BehaviorVisitor& visitor) override;

private:
    SpreaderOutputChain(int inputType, int outputType, std::shared_ptr<CoreData::Datum<int>> duty,
                        const std::string& where);

    ForwardedInput<int> m_Forward;
    int m_InputType;
    int m_OutputType;
};
