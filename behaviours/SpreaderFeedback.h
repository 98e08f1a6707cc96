#pragma once

#include "behaviours/KeyedForwarder.h"
#include "CoreData/Timestamped.h"

#include <string>

// A material-flow feedback counter: the configured count record (count and time stamp) copied
// to the in-process counts item of its kind. Beside it, for a local input, the
// module's start-up count (the in-process int item FeedbackStartUpsName of the input)
// is copied to FeedbackStartUpsName of the counts item, where the controllers look for
// a restart of the module.
class SpreaderFeedback : public KeyedForwarder<CoreData::Timestamped<int>> {
public:
    SpreaderFeedback(const std::string& key, const std::string& itemName);

    // Binds the counts input and, for a local one, its start-up count; see
    // KeyedForwarder::SetInput.
    void SetInput(const std::string& name, bool local) override;

    // The built-in kinds in key order.
    static const Table& Kinds();

    void Accept(BehaviorVisitor& visitor) override;

private:
    ForwardedInput<int> m_StartUps;
};
