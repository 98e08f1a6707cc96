#pragma once

#include "CoreData/Datum.h"

#include <functional>
#include <memory>

// Turns a raw count of the display module's voltage inputs into volts and
// publishes them in a double item, only when they moved by the threshold or more.
class AnalogToVoltageConverter {
public:
    // Takes over the item's change handler.
    AnalogToVoltageConverter(std::shared_ptr<CoreData::Datum<double>> item, double threshold, double voltsPerCount);
    ~AnalogToVoltageConverter();
    AnalogToVoltageConverter(const AnalogToVoltageConverter&) = delete;
    AnalogToVoltageConverter& operator=(const AnalogToVoltageConverter&) = delete;

    void Update(unsigned int raw);
    // The item's volts as a raw count, truncated.
    unsigned int ToRaw();
    double Volts();
    void OnDatumChanged();

    // Called on every change notification of the item; empty unless a user sets it.
    std::function<void()> callback;

private:
    std::shared_ptr<CoreData::Datum<double>> m_Item;
    double m_Threshold;
    double m_VoltsPerCount;
};
