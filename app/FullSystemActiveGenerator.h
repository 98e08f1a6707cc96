#pragma once

#include "CoreData/Datum.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

// Derives the enable items from the dash key, the E-stop and the spreader state:
//   "FullSystemActive" = "IOEnable" = dash key on and E-stop clear;
//   "SystemActive" = additionally spreader powered, not disabled and not locked.
// Every input is read again on each change of any of them; outputs are written only
// when they change. All eight items must exist.
class FullSystemActiveGenerator {
public:
    FullSystemActiveGenerator();
    FullSystemActiveGenerator(const FullSystemActiveGenerator&) = delete;
    FullSystemActiveGenerator& operator=(const FullSystemActiveGenerator&) = delete;

    void Update();

private:
    using Input = std::shared_ptr<CoreData::Datum<bool>>;
    using Output = std::shared_ptr<CoreData::WriteCachedDatum<bool>>;

    Input m_DashKeyPower;
    Input m_EStopSignal;
    Output m_FullSystemActive;
    Output m_IOEnable;
    Input m_SpreaderDisabled;
    Input m_SpreaderLocked;
    Input m_SpreaderPower;
    Output m_SystemActive;
};
