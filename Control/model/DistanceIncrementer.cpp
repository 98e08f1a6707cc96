/*
 * Binds a pulse counter to the pulses-per-distance and scale items, which are read as divisor and
 * factor at each booking.
 */
#include "Control/model/DistanceIncrementer.h"

#include <utility>

DistanceIncrementer::DistanceIncrementer(Counter counter, std::shared_ptr<CoreData::Datum<double>> pulsesPerDistance,
                                         std::shared_ptr<CoreData::Datum<double>> scale)
    : CounterIncrementer(std::move(counter)), m_PulsesPerDistance(std::move(pulsesPerDistance)),
      m_Scale(std::move(scale))
{
}
