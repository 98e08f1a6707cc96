#pragma once

#include "behaviours/SystemBehavior.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/WriteCachedDatum.h"

#include <boost/signals2/connection.hpp>
#include <map>
#include <memory>
#include <string>

// A general warning (body up, filter bypass, oil): the configured input, through a
// one-second debounce for the kinds that have one, on the data-store warning item.
class GeneralWarning : public SystemBehavior {
public:
    struct Kind {
        std::string itemName;
        bool hysteresis;
    };
    using Table = std::map<std::string, Kind>;

    // The debounce period of the kinds with hysteresis.
    static constexpr int HysteresisMilliseconds = 1000;

    GeneralWarning(const std::string& key, const std::string& itemName, bool hysteresis);

    // The built-in kinds in key order.
    static const Table& Kinds();

    bool Matches(const std::string& text) const { return text == m_Key; }

    // Replaces the input by a condition over the named item (debounced when the kind
    // has hysteresis) and writes its value. A missing data-store item throws
    // CoreData::Factory::InvalidName and keeps the earlier input.
    void SetInput(const std::string& name, bool local);

    void Accept(BehaviorVisitor& visitor) override;

private:
    std::string m_Key;
    bool m_Hysteresis;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Output;
    CoreData::ConditionPtr m_Condition;
    boost::signals2::scoped_connection m_Connection;
};
