/*
 * Binds a counter to the pulses-per-revolution and displacement-per-revolution items, which the
 * base reads as divisor and factor at each booking.
 */
#include "Control/model/DisplacementIncrementer.h"

#include <utility>

DisplacementIncrementer::DisplacementIncrementer(Counter counter,
                                                 std::shared_ptr<CoreData::Datum<int>> pulsesPerRevolution,
                                                 std::shared_ptr<CoreData::Datum<double>> displacementPerRevolution)
    : CounterIncrementer(std::move(counter)), m_PulsesPerRevolution(std::move(pulsesPerRevolution)),
      m_DisplacementPerRevolution(std::move(displacementPerRevolution))
{
}
