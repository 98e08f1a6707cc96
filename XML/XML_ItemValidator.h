#pragma once

#include "behaviours/BehaviorVisitor.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/ProportionalOutputMap.h"
#include "modules/ModuleVisitor.h"

#include <list>
#include <map>
#include <memory>

// Brings the persisted per-type output lists ("<type>Outputs") and the linear sensor
// lists in line with the configuration. Made before the configuration is read: its
// handles keep the in-process lists "<type>ValidOutputs" and the count
// "LinearSensorCount" alive while the parse fills them. After the parse the start-up
// walks the behaviour list (collecting the output chains) and the module list (giving
// the valve modules the chained usages) with it, then reconciles the lists.
class XML_ItemValidator : public BehaviorVisitor, public ModuleVisitor {
public:
    // Output usage -> the usages that feed it through output chains, nearest first.
    using UsageChains = std::map<int, std::list<int>>;

    XML_ItemValidator();
    ~XML_ItemValidator() override;
    XML_ItemValidator(const XML_ItemValidator&) = delete;
    XML_ItemValidator& operator=(const XML_ItemValidator&) = delete;

    // Records the chain; chains of chains end up under the last output.
    void VisitSpreaderOutputChain(SpreaderOutputChain& chain) override;
    void VisitDirectModule(DirectModule& module) override;
    void VisitTenPortValveModule(TenPortValveModule& module) override;
    void VisitTwentyPortValveModule(TwentyPortValveModule& module) override;

    // Every "<type>Outputs" becomes the configured outputs of its type, keeping the
    // stored settings of outputs it already had.
    void ReconcileOutputLists();
    // "Config_LinearAnalogSensors_V" gets one entry per configured sensor; an empty
    // "Config_LinearAnalogSensors_mA" gets the hub's current sensor.
    void UpdateLinearSensorLists();

    const UsageChains& GetUsageChains() const { return m_UsageChains; }
    // Records a chain from inputUsage to outputUsage (what the chain visit does).
    void AddChain(int inputUsage, int outputUsage);

private:
    UsageChains m_UsageChains;
    std::map<int, std::shared_ptr<CoreData::LocalDatum<CoreData::ProportionalOutputMap>>> m_ValidOutputs;
    std::shared_ptr<CoreData::LocalDatum<int>> m_LinearSensorCount;
};
