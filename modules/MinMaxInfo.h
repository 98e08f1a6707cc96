#pragma once

#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Datum.h"
#include "CoreData/ProportionalOutputMap.h"

#include <boost/signals2/connection.hpp>
#include <functional>
#include <memory>
#include <string>

namespace CoreData {

// The minimum and maximum of one proportional output for one output kind: the two
// fields of the output's entry in the data-store list "<kind>Outputs" (0 and 0 when
// the output is missing), and whether the configuration enables outputs of that kind.
// The on-change callback runs when the pair changes and whenever the enabled
// condition reports.
class MinMaxInfo {
public:
    MinMaxInfo(const std::string& name, int outputType);
    MinMaxInfo(const MinMaxInfo&) = delete;
    MinMaxInfo& operator=(const MinMaxInfo&) = delete;
    ~MinMaxInfo();

    int GetMinimum() { return m_Minimum->Read(); }
    int GetMaximum() { return m_Maximum->Read(); }
    bool IsEnabled() { return m_Enabled->Evaluate(); }
    void SetOnChange(std::function<void()> onChange) { m_OnChange = std::move(onChange); }

    // Takes the pair from the list again; a pair equal to the held one changes nothing.
    void OnOutputsChanged();

private:
    void Notify();

    std::string m_Name;
    ConditionPtr m_Enabled;
    std::shared_ptr<Datum<int>> m_Minimum;
    std::shared_ptr<Datum<int>> m_Maximum;
    std::shared_ptr<Datum<ProportionalOutputMap>> m_Outputs;
    std::function<void()> m_OnChange;
    boost::signals2::scoped_connection m_EnabledConnection;
};

} // namespace CoreData
