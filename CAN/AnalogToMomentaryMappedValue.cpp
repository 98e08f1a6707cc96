/*
 * Turns an analog payload value into a momentary button state. Evaluate scales the raw value and
 * compares it with the low and high thresholds, with hysteresis between them. Assign then writes
 * the pressed state to the local bool item of the name. A stuck mark is set at construction and by
 * any "EStopSignal" change, and clears only once a frame shows the button released. The mark is
 * written to its own item on every frame, and sending is not supported.
 */
#include "CAN/AnalogToMomentaryMappedValue.h"

#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"

#include <algorithm>

std::shared_ptr<AnalogToMomentaryMappedValue> AnalogToMomentaryMappedValue::Create(
    const std::string& name, const std::shared_ptr<CoreData::Datum<bool>>& inverted, unsigned int width, double scale,
    double threshold1, double threshold2, bool byteSwapped)
{
    return std::make_shared<AnalogToMomentaryMappedValue>(name, inverted, width, scale, threshold1, threshold2,
                                                          byteSwapped);
}

std::shared_ptr<AnalogToMomentaryMappedValue> AnalogToMomentaryMappedValue::CreateLocal(const std::string& name,
                                                                                       unsigned int width,
                                                                                       bool byteSwapped, double scale,
                                                                                       double pressThreshold,
                                                                                       double releaseThreshold)
{
    // Inversion follows from the threshold order: press 10 and release 20 give inverted true, so
    // values below 10 press and values above 20 release.
    auto inverted = std::make_shared<CoreData::DiscreteDatum<bool>>();
    inverted->Write(pressThreshold < releaseThreshold);
    return Create(name, inverted, width, scale, pressThreshold, releaseThreshold, byteSwapped);
}

AnalogToMomentaryMappedValue::AnalogToMomentaryMappedValue(const std::string& name,
                                                           const std::shared_ptr<CoreData::Datum<bool>>& inverted,
                                                           unsigned int width, double scale, double threshold1,
                                                           double threshold2, bool byteSwapped)
    : MappedValue(width, byteSwapped),
      m_Pressed(false),
      m_Scale(scale),
      m_Low(std::min(threshold1, threshold2)),
      m_High(std::max(threshold1, threshold2)),
      m_Inverted(inverted),
      m_StuckItem(CoreData::WriteCachedDatum<bool>::Declare("XML_" + name + "Stuck", false)),
      m_EStop(CoreData::Factory::latest()->Get<bool>("EStopSignal")),
      m_Button(CoreData::WriteCachedDatum<bool>::GetLocal(name))
{
    // Starting from the item's current value keeps a press that is already held from being dropped
    // by the first in-band frame.
    m_Pressed = m_Button->Read();
    // Either new value of the signal marks the button stuck; the assignment replaces any handler
    // the signal had.
    m_EStop->changed = [this](CoreData::Datum<bool>&, const bool&) { m_Stuck = true; };
}

AnalogToMomentaryMappedValue::~AnalogToMomentaryMappedValue()
{
    m_EStop->changed = nullptr;
}

void AnalogToMomentaryMappedValue::Assign(Bits& data, const timespec&)
{
    Evaluate(data);
    m_Button->Write(m_Pressed);
}

void AnalogToMomentaryMappedValue::Retrieve(Bits&)
{
    kit::Log::Error("AnalogToMomentaryMappedValue::Retrieve not supported");
}

void AnalogToMomentaryMappedValue::Evaluate(Bits& data)
{
    // Example: raw 300 with scale 0.1 gives 30, which is compared with the unscaled thresholds.
    const double x = static_cast<double>(ExtractValue(data)) * m_Scale;
    const bool inverted = m_Inverted->Read();
    if (inverted && x < m_Low) {
        m_Pressed = true;
    } else if (!inverted && x > m_High) {
        m_Pressed = true;
    } else if ((inverted && x > m_High) || (!inverted && x < m_Low)) {
        m_Pressed = false;
        m_Stuck = false;
    } else if (!m_Pressed) {
        m_Stuck = false;
    }
    // The mark is written on every frame, changed or not.
    m_StuckItem->Write(m_Stuck);
}
