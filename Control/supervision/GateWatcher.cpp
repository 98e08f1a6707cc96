/*
 * Keeps the two gate outputs and the gate status item in step with the configuration, the current
 * granular material and the two position sensors. Every watched item calls Update on change, and
 * Update recomputes everything from current reads, so each change ends with outputs and status
 * matching the present values.
 */
#include "Control/supervision/GateWatcher.h"

#include "CoreData/Enumerations.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"

#include <string>

namespace {

CoreData::Factory& Store()
{
    return *CoreData::Factory::latest();
}

enum Status { Confirmed = 0, NotConfirmed = 1, BothSensors = 2, SetElsewhere = 3 };

} // namespace

GateWatcher::GateWatcher()
    : m_GranularEnabled(Store().Get<bool>("XMLConfig_GranularEnabled")),
      m_HighSensor(CoreData::LocalFactory::GetDatum<bool>("GatePositionHighSensor", false)),
      m_LowSensor(CoreData::LocalFactory::GetDatum<bool>("GatePositionLowSensor", false)),
      m_HighOutput(CoreData::WriteCachedDatum<bool>::GetLocal("GateHighOutput")),
      m_LowOutput(CoreData::WriteCachedDatum<bool>::GetLocal("GateLowOutput")),
      m_GateMode(Store().Get<int>("Config_AugerGateMode")),
      m_Status(CoreData::WriteCachedDatum<int>::Get("TwoPositionGateStatus")),
      m_Material(Store().Get<int>("GranMaterialNumber"))
{
    // Position item n belongs to material number n, so the vector is indexed by the material
    // number.
    for (int material = 0; material < Materials; ++material)
        m_MaterialPositions.push_back(Store().Get<int>("Config_TwoPosGateMat" + std::to_string(material)));
    for (const auto& position : m_MaterialPositions)
        position->changed = [this](CoreData::Datum<int>&, const int&) { Update(); };
    m_GranularEnabled->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    m_HighSensor->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    m_LowSensor->changed = [this](CoreData::Datum<bool>&, const bool&) { Update(); };
    m_GateMode->changed = [this](CoreData::Datum<int>&, const int&) { Update(); };
    m_Material->changed = [this](CoreData::Datum<int>&, const int&) { Update(); };
    // Sets the outputs and the status at once instead of waiting for the first change.
    Update();
}

GateWatcher::~GateWatcher()
{
    for (const auto& item : m_MaterialPositions)
        item->changed = nullptr;
    m_GranularEnabled->changed = nullptr;
    m_HighSensor->changed = nullptr;
    m_LowSensor->changed = nullptr;
    m_GateMode->changed = nullptr;
    m_Material->changed = nullptr;
}

void GateWatcher::Update()
{
    // The previous status is read first so that a 3 written elsewhere survives every outcome
    // except a confirmed position or a disabled gate.
    const int current = m_Status->Read();
    const int material = m_Material->Read();
    bool high = false;
    if (material >= 0 && material < Materials) {
        high = m_MaterialPositions[static_cast<std::size_t>(material)]->Read() == TwoPositionGate_High;
        // An in-range material re-arms the error, so a later return to the same bad number logs
        // again: 12 logs, 12 again does not, 13 logs, 5 re-arms, then 12 logs.
        m_OutOfRangeReported = false;
    } else if (!m_OutOfRangeReported || material != m_ReportedMaterial) {
        // No position is configured for it: the gate goes low, the safe position.
        kit::Log::Error("GateWatcher: granular material %i has no gate position, gate set low", material);
        m_ReportedMaterial = material;
        m_OutOfRangeReported = true;
    }

    int status = Confirmed;
    if (m_GateMode->Read() == GateType_TwoPosition && m_GranularEnabled->Read()) {
        // Exactly one output is driven: low unless the material wants high, and low for an
        // out-of-range material because high stays false.
        m_LowOutput->Write(!high);
        m_HighOutput->Write(high);
        // Example: high commanded, high sensor off, low sensor on gives status 1, or keeps 3 if it
        // was 3.
        const bool highOn = m_HighSensor->Read(), lowOn = m_LowSensor->Read();
        if (highOn && lowOn)
            status = current == SetElsewhere ? current : BothSensors;
        else if (high ? highOn : lowOn)
            status = Confirmed;
        else
            status = current == SetElsewhere ? current : NotConfirmed;
    } else {
        // Without a two-position gate, or with granular disabled, both outputs are off and status
        // 0 clears any 3.
        m_LowOutput->Write(false);
        m_HighOutput->Write(false);
    }
    m_Status->Write(status);
}
