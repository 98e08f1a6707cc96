#pragma once

#include "CoreData/Datum.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>
#include <vector>

// Drives the two-position gate of the granular auger to the position the current
// material wants ("Config_TwoPosGateMat<n>": 0 low, 1 high) and reports in
// "TwoPositionGateStatus" what the two position sensors say: 0 the commanded position
// is confirmed (or no two-position gate), 1 it is not, 2 both sensors are on. A
// status of 3, set elsewhere, is only ever cleared to 0.
class GateWatcher {
public:
    static const int Materials = 10;

    GateWatcher();
    ~GateWatcher();
    GateWatcher(const GateWatcher&) = delete;
    GateWatcher& operator=(const GateWatcher&) = delete;

private:
    void Update();

    std::shared_ptr<CoreData::Datum<bool>> m_GranularEnabled;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_HighSensor;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_LowSensor;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_HighOutput;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_LowOutput;
    std::shared_ptr<CoreData::Datum<int>> m_GateMode;
    std::shared_ptr<CoreData::WriteCachedDatum<int>> m_Status;
    std::shared_ptr<CoreData::Datum<int>> m_Material;
    std::vector<std::shared_ptr<CoreData::Datum<int>>> m_MaterialPositions;
    // A material number outside 0..9 is reported once until it changes.
    bool m_OutOfRangeReported = false;
    int m_ReportedMaterial = 0;
};
