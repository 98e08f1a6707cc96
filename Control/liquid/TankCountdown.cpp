/*
 * Both countdowns end in Subtract, which writes the clamped remainder and clears the pending
 * litres; the shared countdown runs it only when the try-lock succeeds.
 */
#include "Control/liquid/TankCountdown.h"

#include "kit/Log.h"

#include <cmath>
#include <utility>

TankCountdown::TankCountdown(std::string function)
    : m_Function(std::move(function)), m_Obtained("Mutex obtained " + m_Function), m_Freed("Mutex freed " + m_Function)
{
}

bool TankCountdown::Due()
{
    // Checked first because an infinite pending value would otherwise pass the test below as due.
    if (!std::isfinite(m_Pending)) {
        kit::Log::Error("Pending " + m_Function + " litres are not a number: dropped");
        m_Pending = 0.0;
        return false;
    }
    return m_Pending > 0.0;
}

void TankCountdown::CountDown(CoreData::Datum<double>& tank)
{
    Subtract(tank);
}

void TankCountdown::CountDownShared(CoreData::Datum<double>& tank)
{
    std::unique_lock<std::mutex> lock(m_Mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    kit::Log::Notice(m_Obtained);
    Subtract(tank);
    lock.unlock();
    kit::Log::Notice(m_Freed);
}

void TankCountdown::Subtract(CoreData::Datum<double>& tank)
{
    // A tank of 10.0 with 12.5 pending gives -2.5, so 0.0 is written and the 2.5 overshoot is lost
    // along with the pending litres.
    const double remaining = tank.Read() - m_Pending;
    tank.Write(std::isfinite(remaining) && remaining >= 0.0 ? remaining : 0.0);
    m_Pending = 0.0;
}
