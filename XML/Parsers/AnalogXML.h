#pragma once

#include "XML/SingleXMLParser.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace XML {

// "Analog": an analog input of a module. Its item is the module's prefix followed by
// "_AN<n>", and "_mA" for a current input (Milliamps not 0). The last usage child
// (sensor, spreader analog or large wing) consumes it and builds its behaviour.
class AnalogXML : public SingleXMLParser {
public:
    using Maker = std::function<std::shared_ptr<XMLParser>()>;
    // Receives the input range (minimum, maximum, unit) right after the populate.
    using RangeSetter = std::function<void(XMLParser& usage, double minimum, double maximum, const std::string& unit)>;
    struct UsageKind {
        Maker make;
        RangeSetter setRange; // only the large wing's
    };

    static constexpr std::size_t UsageCount = 3;
    // The usage elements, in the order they are tried.
    static const std::array<const char*, UsageCount> UsageElements;

    // Registers the parser of one usage element, which the code that builds it
    // provides, and returns the kind it replaces. A child of a kind nobody registered
    // is logged as unknown. Throws std::invalid_argument for another name.
    static UsageKind RegisterUsage(const std::string& element, UsageKind kind);

    AnalogXML();

    // "Number", "Milliamps" and "Voltage", then the usage child. A large wing gets the
    // range 4 mA to Milliamps when Milliamps is above Voltage, else 0 V to Voltage when
    // Voltage is not 0, else none.
    bool PopulateFromXML(const xmlNode* node) override;
    void BuildModules(SystemModuleList* modules, std::string prefix, bool local) override;
    void BuildBehaviors(SystemBehaviorList* behaviours) override;
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override;
    std::string GetPrefix() const override;

    unsigned char GetNumber() const { return m_Number; }
    unsigned char GetMilliamps() const { return m_Milliamps; }
    unsigned char GetVoltage() const { return m_Voltage; }
    const std::shared_ptr<XMLParser>& GetUsage() const { return m_Usage; }

private:
    void TakeChild(const xmlNode* child);

    unsigned char m_Number = 0;
    unsigned char m_Milliamps = 0;
    unsigned char m_Voltage = 0;
    std::shared_ptr<XMLParser> m_Usage;
};

} // namespace XML
