#include "app/AnalogToVoltageConverter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

AnalogToVoltageConverter::AnalogToVoltageConverter(std::shared_ptr<CoreData::Datum<double>> item, double threshold,
                                                   double voltsPerCount)
    : m_Item(std::move(item)), m_Threshold(threshold), m_VoltsPerCount(voltsPerCount)
{
    m_Item->changed = std::bind(&AnalogToVoltageConverter::OnDatumChanged, this);
}

AnalogToVoltageConverter::~AnalogToVoltageConverter()
{
    m_Item->changed = nullptr;
}

void AnalogToVoltageConverter::Update(unsigned int raw)
{
    const double volts = raw * m_VoltsPerCount;
    // A difference that is not a number fails the comparison and publishes nothing.
    if (std::fabs(volts - m_Item->Read()) >= m_Threshold)
        m_Item->Write(volts);
}

unsigned int AnalogToVoltageConverter::ToRaw()
{
    // Counts outside the unsigned range (negative, too large, not a number) would be
    // undefined as a conversion; they end at the range's bounds, not a number at 0.
    const double counts = Volts() / m_VoltsPerCount;
    if (!(counts >= 0.0))
        return 0;
    if (counts >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(counts);
}

double AnalogToVoltageConverter::Volts()
{
    return m_Item->Read();
}

void AnalogToVoltageConverter::OnDatumChanged()
{
    if (callback)
        callback();
}
