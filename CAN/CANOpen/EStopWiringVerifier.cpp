/*
 * Runs the wiring test as a chain of timer handlers. The sequence timer is reused with a new
 * handler and interval for each stage: BeginTest, then StartCollecting, then PollVoltages. The
 * deadline timer runs alongside. Whichever of PollVoltages or OnDeadline finishes first stops the
 * other timer and calls FinishTest. FinishTest sets m_TestDone. That flag gates the key-power
 * handling and the periodic supply check. All per-module results live in the device manager, keyed
 * by part and module number.
 */
#include "CAN/CANOpen/EStopWiringVerifier.h"

#include "CAN/IDeviceManager.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"

#include <utility>

namespace {

// Above this an input that should see no supply counts as powered.
const double PoweredVolts = 3.0;
// Below this a supplied input counts as low.
const double LowVolts = 6.0;
// Consecutive low readings that raise the flag; the count is held there.
const int LowReadings = 2;

// Looks up a bool item by name in the latest data factory.
std::shared_ptr<CoreData::Datum<bool>> StoreItem(const char* name)
{
    return CoreData::Factory::latest()->Get<bool>(name);
}

} // namespace

EStopWiringVerifier::EStopWiringVerifier(std::shared_ptr<IDeviceManager> devices)
    : m_EStopSignal(StoreItem("EStopSignal")),
      m_EStopActive(CoreData::WriteCachedDatum<bool>::Get("EStopActive")),
      m_TestInProgress(StoreItem("ESTOPTest_InProgress")),
      m_HubPresent(StoreItem("HubPresent")),
      m_EStopPower(CoreData::LocalFactory::GetDatum<bool>("EstopPwrSignal", false)),
      m_KeyPower(StoreItem("DashKeyPower")),
      m_LssActive(CoreData::LocalFactory::GetDatum<bool>("LSSActive", false)),
      m_Shutdown(StoreItem("ShutdownImmediately")),
      m_SupplyTimer(CoreData::TimerFactory::Make(SupplyCheckMilliseconds, true)),
      m_SequenceTimer(CoreData::TimerFactory::Make(StartMilliseconds, false)),
      m_DeadlineTimer(CoreData::TimerFactory::Make(DeadlineMilliseconds, false)),
      m_Devices(std::move(devices))
{
    // Held off until collection starts, so the 5000 ms count begins at StartCollecting and not at
    // construction.
    m_DeadlineTimer->SetEnabled(false);
    // Stays true for the whole test. FinishTest writes it false.
    m_TestInProgress->Write(true);
    // m_TestDone is still false, so this switches the supply check off until the test ends.
    UpdateSupplyWatch();

    // Every handler sits on a handle or timer this object owns.
    for (const auto& input : {m_EStopSignal, m_HubPresent})
        input->changed = [this](CoreData::Datum<bool>&, const bool&) { OnInputChanged(); };
    // Wired apart from the loop because its handle type differs from the other inputs.
    m_EStopPower->changed = [this](CoreData::Datum<bool>&, const bool&) { OnInputChanged(); };
    for (const auto& power : {m_KeyPower, m_Shutdown})
        power->changed = [this](CoreData::Datum<bool>&, const bool&) { OnPowerChanged(); };
    m_SupplyTimer->handler = [this](CoreData::ITimer&) { CheckSupplyVoltage(); };
    m_SequenceTimer->handler = [this](CoreData::ITimer&) { BeginTest(); };
    m_DeadlineTimer->handler = [this](CoreData::ITimer&) { OnDeadline(); };
}

void EStopWiringVerifier::UpdateSupplyWatch()
{
    // All four conditions must hold. Before the test ends the watch is never on.
    const bool watch = !m_EStopSignal->Read() && m_HubPresent->Read() && m_EStopPower->Read() && m_TestDone;
    m_SupplyTimer->SetEnabled(watch);
}

void EStopWiringVerifier::OnInputChanged()
{
    // Recomputed from the three inputs on every change of any of them.
    m_EStopActive->Write(m_HubPresent->Read() && m_EStopPower->Read() && m_EStopSignal->Read());
    UpdateSupplyWatch();
}

void EStopWiringVerifier::OnPowerChanged()
{
    // Before the test ends, key and shutdown changes are ignored and the supply stays off. After
    // the test ends, the supply follows them at each change, whatever the test found.
    if (m_TestDone)
        m_EStopPower->Write(m_KeyPower->Read() && !m_Shutdown->Read());
}

void EStopWiringVerifier::BeginTest()
{
    // Fires 1000 ms after construction. It schedules collection 500 ms later on the same timer.
    m_SequenceTimer->handler = [this](CoreData::ITimer&) { StartCollecting(); };
    m_SequenceTimer->SetInterval(CollectMilliseconds);
    m_SequenceTimer->SetEnabled(true);
}

void EStopWiringVerifier::StartCollecting()
{
    // Armed now, so the whole poll stage has at most 5000 ms.
    m_DeadlineTimer->SetEnabled(true);
    m_SequenceTimer->handler = [this](CoreData::ITimer&) { PollVoltages(); };
    m_SequenceTimer->SetInterval(PollMilliseconds);
    m_SequenceTimer->SetEnabled(true);
    // Only voltages reported from now on count.
    ClearVoltagesReceived();
}

void EStopWiringVerifier::PollVoltages()
{
    // Stops at the first active module still missing a voltage. Inactive modules never hold the
    // test up.
    bool allReported = true;
    for (const auto& device : m_Devices->GetEStopDevices()) {
        const unsigned part = device->GetPartNumber(), module = device->GetModuleNumber();
        if (m_Devices->IsActive(part, module) && !m_Devices->IsEStopVoltageReceived(part, module)) {
            allReported = false;
            break;
        }
    }
    // Even with every voltage in, a running LSS assignment keeps the polling going. Only the
    // deadline then ends it.
    if (allReported && !m_LssActive->Read()) {
        m_DeadlineTimer->SetEnabled(false);
        FinishTest();
        return;
    }
    // Re-armed for another 100 ms poll each time the test cannot finish yet.
    m_SequenceTimer->SetInterval(PollMilliseconds);
    m_SequenceTimer->SetEnabled(true);
}

void EStopWiringVerifier::OnDeadline()
{
    // Stops polling so PollVoltages cannot call FinishTest a second time.
    m_SequenceTimer->SetEnabled(false);
    FinishTest();
}

void EStopWiringVerifier::FinishTest()
{
    bool fault = false;
    for (const auto& device : m_Devices->GetEStopDevices()) {
        const unsigned part = device->GetPartNumber(), module = device->GetModuleNumber();
        // Modules that are not communicating keep whatever marks they had.
        if (!m_Devices->IsCommunicating(part, module))
            continue;
        // For example, a reading of 4.2 V exceeds 3.0 V, so the module is marked powered and the
        // test fails. A reading of 0.5 V marks it unpowered and clears its low flag.
        if (m_Devices->GetEStopVoltage(part, module) > PoweredVolts) {
            m_Devices->SetEStopPowered(part, module, true);
            fault = true;
        } else {
            m_Devices->SetEStopUnpowered(part, module, true);
            m_Devices->SetEStopLowVoltage(part, module, false);
        }
    }
    // The supply is switched on only when no communicating module read above 3.0 V. The received
    // marks are cleared so later supply checks see only fresh readings.
    if (!fault) {
        m_EStopPower->Write(true);
        ClearVoltagesReceived();
    }
    // Set before UpdateSupplyWatch so the supply check can start now.
    m_TestDone = true;
    m_TestInProgress->Write(false);
    UpdateSupplyWatch();
}

void EStopWiringVerifier::CheckSupplyVoltage()
{
    for (const auto& device : m_Devices->GetEStopDevices()) {
        const unsigned part = device->GetPartNumber(), module = device->GetModuleNumber();
        const bool low = m_Devices->IsCommunicating(part, module) && m_Devices->IsActive(part, module) &&
                         m_Devices->GetEStopVoltage(part, module) < LowVolts &&
                         m_Devices->IsEStopVoltageReceived(part, module);
        // Two low readings in a row give count 1 (flag off), then count 2 (flag on). A third gives
        // 3, which is stored as 2. Any reading that is not low resets the count to 0 and clears
        // the flag.
        const int count = low ? m_Devices->GetEStopLowVoltageCount(part, module) + 1 : 0;
        m_Devices->SetEStopLowVoltage(part, module, count >= LowReadings);
        m_Devices->SetEStopLowVoltageCount(part, module, count >= LowReadings ? LowReadings : count);
    }
}

void EStopWiringVerifier::ClearVoltagesReceived()
{
    // Clears the received mark of every E-stop module, active or not.
    for (const auto& device : m_Devices->GetEStopDevices())
        m_Devices->ClearEStopVoltageReceived(device->GetPartNumber(), device->GetModuleNumber());
}
