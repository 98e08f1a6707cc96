/*
 * Turns a raw analog reading into engineering units using one entry of a calibration list, and
 * publishes the scaled value and an error flag. The constructor declares both outputs, takes the
 * calibration and follows its changes. SetInput binds the raw item and follows it, so Scale runs
 * again whenever the input or the calibration changes. A sensor whose entry is missing keeps a
 * zero line, which Scale always reports as an error.
 */
#include "behaviours/LinearAnalogSensor.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/InputBinding.h"

namespace {

std::string ValueName(std::uint8_t number, bool milliamp)
{
    // For example, number 3 gives "LinearAnalogSensor3", or "LinearAnalogSensor_mA3" for a
    // milliamp sensor.
    return std::string(milliamp ? "LinearAnalogSensor_mA" : "LinearAnalogSensor") + std::to_string(number);
}

} // namespace

LinearAnalogSensor::LinearAnalogSensor(std::uint8_t number, bool milliamp)
    : m_Milliamp(milliamp), m_Number(number),
      m_Value(CoreData::WriteCachedDatum<double>::Declare(ValueName(number, milliamp), 0.0)),
      m_Error(CoreData::WriteCachedDatum<bool>::Declare(ValueName(number, milliamp) + "Error", false)),
      m_Calibration(CoreData::Factory::latest()->Get<CoreData::LinearAnalogSensorInfoList>(
          milliamp ? "Config_LinearAnalogSensors_mA" : "Config_LinearAnalogSensors_V"))
{
    Configure();
    // The callback captures this, so every later change of the calibration list runs Configure
    // again for this sensor.
    m_Calibration->changed = [this](CoreData::Datum<CoreData::LinearAnalogSensorInfoList>&,
                                    const CoreData::LinearAnalogSensorInfoList&) { Configure(); };
}

void LinearAnalogSensor::SetInput(const std::string& name, bool local)
{
    auto input = AcquireInput<double>(name, local);
    input->changed = [this](CoreData::Datum<double>&, const double&) { Scale(); };
    m_Input = std::move(input);
    // Scales at once, so the outputs reflect the current input without waiting for its next
    // change.
    Scale();
}

void LinearAnalogSensor::Configure()
{
    const CoreData::LinearAnalogSensorInfoList list = m_Calibration->Read();
    // A list too short for m_Number keeps the previous line and does not scale again.
    if (!list.HasIndex(m_Number))
        return;
    m_Line = LinearCalibration::Of(list.At(m_Number));
    Scale();
}

void LinearAnalogSensor::Scale()
{
    if (!m_Input)
        return;
    const double raw = m_Input->Read();
    // Written so that a raw value that is not a number fails the range test.
    const bool inRange = raw >= m_Line.inputLow && raw <= m_Line.inputHigh;
    // For example, with input 0..10, a raw 12 fails the range test: the error is written and the
    // last value stays. A zero output span would give a flat line.
    if (!inRange || !(m_Line.inputSpan > 0.0) || m_Line.outputSpan == 0.0) {
        m_Error->Write(true);
        return;
    }
    m_Error->Write(false);
    // For example, with input 0..10 and output 0..100, a raw 2.5 gives 0 + 2.5 / 10 * 100 = 25.
    m_Value->Write(m_Line.Scale(raw));
}

void LinearAnalogSensor::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitLinearAnalogSensor(*this);
}
