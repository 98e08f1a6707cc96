#pragma once

#include "CoreData/Datum.h"
#include "CoreData/ITimer.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

class IDeviceManager;

// Tests the E-stop wiring once at start: with the E-stop supply ("EstopPwrSignal")
// still off, no E-stop module (direct, 10-port and 20-port valve modules) may report
// more than 3.0 V on its E-stop input. The test starts 1.5 s after construction,
// waits until every active E-stop module has reported a voltage and no LSS
// assignment runs (at most 5 s), then marks each communicating module powered or
// unpowered and, when none is powered, switches the supply on.
//
// From then on the supply follows "DashKeyPower" and not "ShutdownImmediately" at
// their changes; "EStopActive" is the hub present, the supply on and the E-stop
// pressed; and every 2 s, while the E-stop is released with the hub present and the
// supply on, a module reading below 6.0 V twice in a row gets its low-voltage flag.
class EStopWiringVerifier {
public:
    static const int StartMilliseconds = 1000;
    static const int CollectMilliseconds = 500;
    static const int PollMilliseconds = 100;
    static const int DeadlineMilliseconds = 5000;
    static const int SupplyCheckMilliseconds = 2000;

    explicit EStopWiringVerifier(std::shared_ptr<IDeviceManager> devices);
    EStopWiringVerifier(const EStopWiringVerifier&) = delete;
    EStopWiringVerifier& operator=(const EStopWiringVerifier&) = delete;

private:
    void UpdateSupplyWatch();
    void OnInputChanged();
    void OnPowerChanged();
    void BeginTest();
    void StartCollecting();
    void PollVoltages();
    void OnDeadline();
    void FinishTest();
    void CheckSupplyVoltage();
    void ClearVoltagesReceived();

    std::shared_ptr<CoreData::Datum<bool>> m_EStopSignal;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_EStopActive;
    std::shared_ptr<CoreData::Datum<bool>> m_TestInProgress;
    std::shared_ptr<CoreData::Datum<bool>> m_HubPresent;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_EStopPower;
    std::shared_ptr<CoreData::Datum<bool>> m_KeyPower;
    std::shared_ptr<CoreData::LocalDatum<bool>> m_LssActive;
    std::shared_ptr<CoreData::Datum<bool>> m_Shutdown;
    std::shared_ptr<CoreData::ITimer> m_SupplyTimer;
    std::shared_ptr<CoreData::ITimer> m_SequenceTimer;
    std::shared_ptr<CoreData::ITimer> m_DeadlineTimer;
    std::shared_ptr<IDeviceManager> m_Devices;
    bool m_TestDone = false;
};
