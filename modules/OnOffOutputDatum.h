#pragma once

#include "CoreData/Datum.h"
#include "CoreData/ProportionalOutputMap.h"

#include <memory>
#include <string>

namespace CoreData {

// The value of an on/off valve port: the output's configured level while its bool
// command is on, else 0. The level is the second field of the output's entry in the
// data-store list "<kind>Outputs" and follows that list's changes; an output missing
// from the list has level 0. The handler is called when the value changes. Writes are
// ignored.
class OnOffOutputDatum : public Datum<int> {
public:
    // The kind is the OnOffUsageMap entry of the usage; another usage throws
    // std::out_of_range. Registers the output (AddValidOutput).
    static std::shared_ptr<OnOffOutputDatum> Create(const std::shared_ptr<Datum<bool>>& command, int usage,
                                                    const std::string& name);

    OnOffOutputDatum(const std::shared_ptr<Datum<bool>>& command, int outputType, const std::string& name);
    ~OnOffOutputDatum() override;

    int Read() override { return m_Value; }
    void Write(const int&) override {}

    void OnOutputsChanged();
    void Update();

private:
    int m_Value = 0;
    std::shared_ptr<Datum<bool>> m_Command;
    std::shared_ptr<Datum<int>> m_Level;
    std::shared_ptr<Datum<ProportionalOutputMap>> m_Outputs;
    std::string m_Name;
};

} // namespace CoreData
