#pragma once

#include "CAN/MappedValue.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>
#include <string>

// An analog input used as a push button, written to the in-process bool item of its
// name. The scaled value presses beyond one threshold and releases beyond the other;
// between them (bounds included) the button keeps its state. Not inverted, a value
// above the higher threshold presses; inverted, a value below the lower one does.
// The button is stuck at construction and at any change of "EStopSignal" until a
// frame shows it released; the mark is only published, in "XML_" + name + "Stuck".
class AnalogToMomentaryMappedValue : public MappedValue {
public:
    static std::shared_ptr<AnalogToMomentaryMappedValue> Create(const std::string& name,
                                                                const std::shared_ptr<CoreData::Datum<bool>>& inverted,
                                                                unsigned int width, double scale, double threshold1,
                                                                double threshold2, bool byteSwapped);
    // The button presses beyond the press threshold and releases beyond the other.
    static std::shared_ptr<AnalogToMomentaryMappedValue> CreateLocal(const std::string& name, unsigned int width,
                                                                     bool byteSwapped, double scale,
                                                                     double pressThreshold, double releaseThreshold);

    AnalogToMomentaryMappedValue(const std::string& name, const std::shared_ptr<CoreData::Datum<bool>>& inverted,
                                 unsigned int width, double scale, double threshold1, double threshold2,
                                 bool byteSwapped);
    ~AnalogToMomentaryMappedValue() override;

    void Assign(Bits& data, const timespec& time) override;
    // Logs that it is not supported and appends nothing.
    void Retrieve(Bits& data) override;
    // Decodes the field into the pressed and stuck states and publishes the stuck mark.
    virtual void Evaluate(Bits& data);

private:
    bool m_Pressed;
    bool m_Stuck = true;
    const double m_Scale;
    const double m_Low;
    const double m_High;
    std::shared_ptr<CoreData::Datum<bool>> m_Inverted;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_StuckItem;
    std::shared_ptr<CoreData::Datum<bool>> m_EStop;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_Button;
};
