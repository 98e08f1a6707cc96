#pragma once

#include "CoreData/Datum.h"
#include "CoreData/LocalDatum.h"

#include <memory>
#include <string>

// Turns the operator's choice of granular, prewet and direct material into the
// calibration values the controllers meter with: for each family the number item
// names the active material, whose settings carry the number in their names; their
// values are republished under nine fixed in-process items ("AugerDisplacement_kg_rev",
// "GranularBlast_kg_km", "PrewetDisplacement_ml_rev", ...). Changes of the material
// numbers, of the active material's settings and of the dynamic-spreading switches
// are followed as they happen.
//
// A material number above its family's enable item, or below 0, is reported at
// critical priority, reset to 0 and sets "FatalSystemError". A material whose
// settings cannot all be got is not switched to: the previous one stays whole.
class MaterialSupervisor {
public:
    MaterialSupervisor();
    ~MaterialSupervisor();
    MaterialSupervisor(const MaterialSupervisor&) = delete;
    MaterialSupervisor& operator=(const MaterialSupervisor&) = delete;

private:
    using Number = std::shared_ptr<CoreData::Datum<int>>;
    using Value = std::shared_ptr<CoreData::Datum<double>>;
    using Current = std::shared_ptr<CoreData::LocalDatum<double>>;

    void LoadGranularMaterial();
    void LoadPrewetMaterial();
    void LoadDirectMaterial();
    void UpdateAugerDisplacement();
    void ConnectMaterialNumbers();
    // The family's number after the range check; an out-of-range number is reset.
    int CheckedNumber(const Number& number, const Number& enable, const char* family);
    // A new handle of the setting; the handler writes each new value to `current`.
    Value Follow(const std::string& name, const Current& current);
    Value Get(const std::string& name);

    std::shared_ptr<CoreData::Datum<bool>> m_Fatal;
    Number m_GranularNumber;
    Current m_AugerDisplacement;
    Current m_TPAugerDisplacement;
    Current m_GranularBlast;
    Number m_PrewetNumber;
    Current m_PrewetDisplacement;
    Current m_TPPrewetDisplacement;
    Number m_DirectNumber;
    Current m_DirectDisplacement;
    Current m_TPDirectDisplacement;
    Current m_DirectBlast;
    Current m_SprayBarBlast;
    Value m_OperationalGateSet;
    Number m_GranularEnabled;
    Value m_ConfiguredGateSet;
    Value m_GranularDisplacement;
    Value m_TPGranularDisplacement;
    Value m_GranularBlastSource;
    Number m_PrewetEnabled;
    Value m_PrewetDisplacementSetting;
    Value m_TPPrewetDisplacementSetting;
    Number m_DirectEnabled;
    Value m_DirectDisplacementSetting;
    Value m_TPDirectDisplacementSetting;
    Value m_DirectBlastSetting;
    Value m_SprayBarBlastSetting;
    std::shared_ptr<CoreData::Datum<bool>> m_DynamicActive;
    std::shared_ptr<CoreData::Datum<bool>> m_DynamicDisabled;
    Number m_EnvCompMode;
};
