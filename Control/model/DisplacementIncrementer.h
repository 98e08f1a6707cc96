#pragma once

#include "Control/model/CounterIncrementer.h"

// The material displaced by a pump or an auger, from a 16-bit feedback counter:
// counts / pulses per revolution x displacement per revolution.
class DisplacementIncrementer : public CounterIncrementer {
public:
    DisplacementIncrementer(Counter counter, std::shared_ptr<CoreData::Datum<int>> pulsesPerRevolution,
                            std::shared_ptr<CoreData::Datum<double>> displacementPerRevolution);

protected:
    double Divisor() override { return m_PulsesPerRevolution->Read(); }
    double Factor() override { return m_DisplacementPerRevolution->Read(); }

private:
    std::shared_ptr<CoreData::Datum<int>> m_PulsesPerRevolution;
    std::shared_ptr<CoreData::Datum<double>> m_DisplacementPerRevolution;
};
