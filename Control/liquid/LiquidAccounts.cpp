/*
 * Books a liquid's time and litres into the selected totals block and runs its tank countdown.
 * Each time booking adds the span from the interval start to now and takes the returned value as
 * the next start. Litres feed the block and, while a countdown is on, the countdown's pending
 * amount, which CountDown takes from a tank once it is due. EmptyTank and CountDown read the tank
 * items, so GetTankItems comes first.
 */
#include "Control/liquid/LiquidAccounts.h"

#include "Control/model/ControllerItems.h"
#include "kit/Log.h"

#include <utility>

LiquidAccounts::LiquidAccounts(const char* function, std::shared_ptr<ITimeProvider> clock)
    : m_Clock(std::move(clock)), m_Countdown(function)
{
    totals.Reset();
}

void LiquidAccounts::GetTankItems(const TankItems& names)
{
    m_CountdownEnabled = ControllerItems::Get<bool>(names.countdownEnabled);
    m_DualCountdownEnabled = ControllerItems::Get<bool>(names.dualCountdownEnabled);
    m_Remaining = ControllerItems::GetCached<double>(names.remaining);
    m_DualRemaining = ControllerItems::GetCached<double>(names.dualRemaining);
}

void LiquidAccounts::StartInterval()
{
    m_IntervalStart = m_Clock->Now();
}

void LiquidAccounts::BookTime(UsageTotals::Timespan which)
{
    m_IntervalStart = CurrentBlock().AddElapsedTime(which, m_Clock->Now(), m_IntervalStart);
}

void LiquidAccounts::BookUnloadTime()
{
    m_IntervalStart = totals.AddUnloadTime(m_Clock->Now(), m_IntervalStart);
}

void LiquidAccounts::BookLitres(double litres)
{
    // Nothing negative: a negative set rate or displacement meters nothing.
    if (!(litres > 0.0))
        return;
    CurrentBlock().material += litres;
    // m_CountdownEnabled stays null without GetTankItems, and then litres reach only the block.
    if (m_CountdownEnabled && (m_CountdownEnabled->Read() || m_DualCountdownEnabled->Read()))
        m_Countdown.Add(litres);
}

void LiquidAccounts::EmptyTank()
{
    // A tank already at or below 0.0 is not written.
    const DoubleItem& tank = m_DualCountdownEnabled->Read() ? m_DualRemaining : m_Remaining;
    if (tank->Read() > 0.0)
        tank->Write(0.0);
}

void LiquidAccounts::CountDown(const char* ownNotice)
{
    if (!m_Countdown.Due())
        return;
    if (m_DualCountdownEnabled->Read()) {
        m_Countdown.CountDownShared(*m_DualRemaining);
    } else if (m_CountdownEnabled->Read()) {
        if (ownNotice != nullptr)
            kit::Log::Notice(ownNotice);
        m_Countdown.CountDown(*m_Remaining);
    }
}
