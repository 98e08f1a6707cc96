#pragma once

#include "CoreData/Datum.h"

#include <mutex>
#include <string>

// The litres a liquid controller has pumped since its last countdown, and the
// countdown of a tank item by them. Each controller owns one, with its own mutex:
// the shared tank is counted down under a lock that is only tried, never waited
// for, and released in the same call. One thread runs everything, so the try
// always succeeds; the lock guards nothing across controllers.
//
// A tank item is never written a negative or non-finite value: a result below 0,
// or one that is not a number, writes 0.0. Pending litres that are not finite
// are dropped with one error line.
class TankCountdown {
public:
    // `function` names the controller in the notices ("prewet", "direct").
    explicit TankCountdown(std::string function);
    TankCountdown(const TankCountdown&) = delete;
    TankCountdown& operator=(const TankCountdown&) = delete;

    void Add(double litres) { m_Pending += litres; }
    double Pending() const { return m_Pending; }

    // False, after dropping them, when the pending litres are not finite; else
    // whether there is anything to count down.
    bool Due();
    // The function's own tank: remaining - pending, then nothing is pending.
    void CountDown(CoreData::Datum<double>& tank);
    // The tank shared by the liquid controllers, under the try-locked mutex with a
    // notice on taking and on freeing it. A held mutex leaves the litres pending.
    void CountDownShared(CoreData::Datum<double>& tank);

private:
    void Subtract(CoreData::Datum<double>& tank);

    std::string m_Function;
    std::string m_Obtained;
    std::string m_Freed;
    std::mutex m_Mutex;
    double m_Pending = 0.0;
};
