#pragma once

#include "Control/liquid/TankCountdown.h"
#include "Control/model/UsageTotals.h"
#include "CoreData/Datum.h"
#include "CoreData/TimeFunctions.h"

#include <cstddef>
#include <memory>

// The bookkeeping the liquid controllers share: up to three totals blocks and the
// unload time for the data-logging record, the running time interval that is
// booked to the loop mode, and the countdown of the function's own tank or of the
// tank the liquids share ("Config_DualCountdownEnabled" picks the shared one). A
// liquid without a tank (no GetTankItems) books its litres and counts down none.
class LiquidAccounts {
public:
    struct TankItems {
        const char* countdownEnabled;
        const char* dualCountdownEnabled;
        const char* remaining;
        const char* dualRemaining;
    };

    // `function` names the controller in the countdown's notices.
    LiquidAccounts(const char* function, std::shared_ptr<ITimeProvider> clock);

    // Gets the two countdown settings and the two tanks (write-cached).
    void GetTankItems(const TankItems& names);

    UsageTotalsGroup<3> totals;

    void SelectBlock(std::size_t block) { m_Block = block; }
    UsageTotals& CurrentBlock() { return totals.blocks[m_Block]; }
    const UsageTotals& Block(std::size_t block) const { return totals.blocks[block]; }

    // Interval start := now.
    void StartInterval();
    // Adds the time since the interval start to a timespan of the current block, or
    // to the unload time, and starts the next interval.
    void BookTime(UsageTotals::Timespan which);
    void BookUnloadTime();
    // Litres into the current block and, while a countdown is on, to the pending.
    void BookLitres(double litres);

    // An unload empties the tank in use: 0.0 when it holds more.
    void EmptyTank();
    // The countdown of a second tick: the shared tank when its countdown is on,
    // else the own tank, logging `ownNotice` first when it is given.
    void CountDown(const char* ownNotice);
    double PendingLitres() const { return m_Countdown.Pending(); }

private:
    using BoolItem = std::shared_ptr<CoreData::Datum<bool>>;
    using DoubleItem = std::shared_ptr<CoreData::Datum<double>>;

    std::shared_ptr<ITimeProvider> m_Clock;
    TankCountdown m_Countdown;
    std::size_t m_Block = 0;
    timespec m_IntervalStart{0, 0};
    BoolItem m_CountdownEnabled;
    BoolItem m_DualCountdownEnabled;
    DoubleItem m_Remaining;
    DoubleItem m_DualRemaining;
};
