/*
 * Books a 16-bit counter's advance into a running total. Each change of the counter item calls
 * Update, which, while started, adds the wrapped counts since the snapshot, divided by the
 * subclass's divisor and multiplied by its factor, and then moves the snapshot on.
 */
#include "Control/model/CounterIncrementer.h"

#include "Control/model/Division.h"

#include <utility>

CounterIncrementer::CounterIncrementer(Counter counter) : m_Counter(std::move(counter))
{
    m_Counter->changed = [this](CoreData::Datum<CoreData::Timestamped<int>>&, const CoreData::Timestamped<int>&) {
        Update();
    };
}

CounterIncrementer::~CounterIncrementer()
{
    // The counter may outlive the incrementer.
    m_Counter->changed = nullptr;
}

unsigned short CounterIncrementer::Count()
{
    return static_cast<unsigned short>(m_Counter->Read().value);
}

void CounterIncrementer::Start()
{
    if (m_Running)
        return;
    m_Snapshot = Count();
    m_Running = true;
}

void CounterIncrementer::Stop()
{
    if (!m_Running)
        return;
    // Books the counts up to now before the flag stops further bookings.
    Update();
    m_Running = false;
}

void CounterIncrementer::Update()
{
    if (!m_Running)
        return;
    // The difference wraps modulo 65536: from a snapshot of 65530 to a count of 4 is 10 counts.
    const auto counts = static_cast<unsigned short>(Count() - m_Snapshot);
    m_Total += DivideOrZero(counts, Divisor()) * Factor();
    m_Snapshot = Count();
}

void CounterIncrementer::Reset()
{
    m_Snapshot = Count();
    m_Total = 0.0;
}
