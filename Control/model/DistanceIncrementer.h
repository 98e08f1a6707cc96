#pragma once

#include "Control/model/CounterIncrementer.h"

// The distance travelled, from a 16-bit pulse counter: counts / pulses per distance
// x scale.
class DistanceIncrementer : public CounterIncrementer {
public:
    DistanceIncrementer(Counter counter, std::shared_ptr<CoreData::Datum<double>> pulsesPerDistance,
                        std::shared_ptr<CoreData::Datum<double>> scale);

protected:
    double Divisor() override { return m_PulsesPerDistance->Read(); }
    double Factor() override { return m_Scale->Read(); }

private:
    std::shared_ptr<CoreData::Datum<double>> m_PulsesPerDistance;
    std::shared_ptr<CoreData::Datum<double>> m_Scale;
};
