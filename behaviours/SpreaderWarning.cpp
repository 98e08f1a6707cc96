/*
 * Builds the warning-sensor behaviours, each a keyed forwarder of a bool into the in-process
 * sensor item of its kind, along with the fixed table of kinds.
 */
#include "behaviours/SpreaderWarning.h"

#include "behaviours/BehaviorVisitor.h"

SpreaderWarning::SpreaderWarning(const std::string& key, const std::string& itemName)
    : KeyedForwarder<bool>(key, CoreData::WriteCachedDatum<bool>::GetLocal(itemName))
{
}

void SpreaderWarning::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSpreaderWarning(*this);
}

const SpreaderWarning::Table& SpreaderWarning::Kinds()
{
    // Maps each key to its in-process sensor item, with the Tow keys going to the TP_ items. The
    // table is built once, on the first call, and SystemBehaviorList makes one warning per entry.
    static const Table kinds{
        {"GateHigh", "GatePositionHighSensor"},
        {"GateLow", "GatePositionLowSensor"},
        {"LowAntiIce", "AntiIceLowLiquidSensor"},
        {"LowDirect", "DirectLowLiquidSensor"},
        {"LowDust", "DustControlLowLiquidSensor"},
        {"LowGranular", "LowMaterialSensor"},
        {"LowHerb", "HerbicideLowLiquidSensor"},
        {"LowLiquid", "LowLiquidSensor"},
        {"LowPrewet", "PrewetLowLiquidSensor"},
        {"LowTowDirect", "TP_DirectLowLiquidSensor"},
        {"LowTowGranular", "TP_LowMaterialSensor"},
        {"LowTowLiquid", "TP_LowLiquidSensor"},
        {"LowTowPrewet", "TP_PrewetLowLiquidSensor"},
    };
    return kinds;
}
