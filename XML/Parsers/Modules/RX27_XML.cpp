/*
 * Turns the parsed analog, feedback and state inputs of an "RX27" element into input settings on
 * the module it claims.
 */
#include "XML/Parsers/Modules/RX27_XML.h"

#include "XML/Parsers/AnalogXML.h"
#include "XML/Parsers/FeedbackXML.h"
#include "modules/RX27InputModule.h"

namespace XML {

namespace {

// The "Voltage" of an analog input that stands for a current input.
constexpr unsigned char CurrentInputVoltage = 32;

} // namespace

RX27_XML::RX27_XML()
    : InputModuleXML("RX27", RX27InputModule::PartNumber, "RX27", "RX27_XML Port - Unknown child tag: %s LINE: %i",
                     {Child::Analog, Child::Feedback, Child::Input})
{
}

void RX27_XML::VisitRX27InputModule(RX27InputModule& module)
{
    // A module that is not this element's own is left untouched.
    if (!ClaimModule(module))
        return;
    for (const auto& analog : GetAnalogs()) {
        // For example, an analog on input 2 with Voltage 32 calls SetCurrentInput(2); with Voltage
        // 10 it calls SetVoltageInput(2).
        if (analog->GetVoltage() == CurrentInputVoltage)
            module.SetCurrentInput(analog->GetNumber());
        else
            module.SetVoltageInput(analog->GetNumber());
    }
    for (const auto& feedback : GetFeedbacks())
        module.SetFeedbackInput(feedback->GetNumber());
    // Whether an input is inverted is decided per input by what ForEachStateInput reports.
    ForEachStateInput([&module](unsigned int number, bool inverted) {
        if (inverted)
            module.SetInvertedStateInput(number);
        else
            module.SetStateInput(number);
    });
}

} // namespace XML
