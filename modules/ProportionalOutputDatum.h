#pragma once

#include "CoreData/Datum.h"
#include "modules/MinMaxInfo.h"

#include <list>
#include <memory>
#include <string>

// The value of a proportional valve port: its percentage command scaled between the
// minimum and maximum of the output, minimum + command × (maximum − minimum) / 100
// (truncated toward zero, clamped to the range of int), and 0 while the command is 0.
// With several output kinds (infos) the first whose kind the configuration enables
// gives the pair, or the first of all when none is enabled. The value is worked out
// again when the command, a pair or an enabled condition changes (not at
// construction); the handler is called when it changes. A write goes to the command.
class ProportionalOutputDatum : public CoreData::Datum<int> {
public:
    static std::shared_ptr<ProportionalOutputDatum> Create(const std::shared_ptr<CoreData::Datum<int>>& command,
                                                           int usage, const std::string& name);

    // Adds the usage's output kinds (ProportionalUsageMap, std::out_of_range for
    // another code): registers the output with each and follows its minimum and maximum.
    ProportionalOutputDatum(const std::shared_ptr<CoreData::Datum<int>>& command, int usage, const std::string& name);
    ~ProportionalOutputDatum() override;

    int Read() override { return m_Value; }
    void Write(const int& value) override { m_Command->Write(value); }

    void AddUsage(int usage);
    void Update();

    // minimum + command × (maximum − minimum) / 100 without overflow, clamped to int.
    static int Scale(int command, int minimum, int maximum);

private:
    int m_Value = 0;
    std::string m_Name;
    std::shared_ptr<CoreData::Datum<int>> m_Command;
    std::list<std::shared_ptr<CoreData::MinMaxInfo>> m_Infos;
};
