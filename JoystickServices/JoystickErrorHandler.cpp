/*
 * Builds, for one joystick module, an ordered list of fault flags per joystick, each with the code
 * it reports, and also hands every flag to the matching truck-wide monitor. When a flag changes,
 * the joystick's code is recomputed as the code of the first set flag in list order, so the order
 * in which entries are added sets their priority. A change of the transmission error recomputes
 * the system code, and a change of normalization mode recomputes every code.
 */
#include "JoystickServices/JoystickErrorHandler.h"

#include "JoystickServices/JoystickErrorMonitor.h"
#include "modules/JoystickModule.h"

#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"

namespace {

constexpr int RangeOrIntegrityCode = 7;
constexpr int SignalCode = 9;
constexpr unsigned char TransmissionFaultCode = 15;

struct Flag {
    const char* suffix;
    int code;
    JoystickErrorMonitor::Fault fault;
    bool onLastJoystick; // the last joystick has only the flags ending in 1
};

// The range and integrity flags come before the off-centre ones, so a joystick with both kinds set
// reports 7. Names are built like "TZLR3JS2HiRangeErr1".
const Flag JoystickFlags[] = {
    {"IntegrityErr1", RangeOrIntegrityCode, JoystickErrorMonitor::Integrity, true},
    {"IntegrityErr2", RangeOrIntegrityCode, JoystickErrorMonitor::Integrity, false},
    {"HiRangeErr1", RangeOrIntegrityCode, JoystickErrorMonitor::Range, true},
    {"HiRangeErr2", RangeOrIntegrityCode, JoystickErrorMonitor::Range, false},
    {"LoRangeErr1", RangeOrIntegrityCode, JoystickErrorMonitor::Range, true},
    {"LoRangeErr2", RangeOrIntegrityCode, JoystickErrorMonitor::Range, false},
    {"OffCenterErr1", SignalCode, JoystickErrorMonitor::OffCenter, true},
    {"OffCenterErr2", SignalCode, JoystickErrorMonitor::OffCenter, false},
};

} // namespace

JoystickErrorHandler::JoystickErrorHandler(const std::string& moduleName, unsigned joystickCount, unsigned pushButtonCount)
    : m_JoystickCount(joystickCount),
      m_PushButtonCount(pushButtonCount),
      m_Errors(joystickCount),
      m_TransmissionError(CoreData::LocalFactory::GetDatum<unsigned char>(moduleName + "TransErr", false)),
      m_SystemActiveError(CoreData::WriteCachedDatum<unsigned char>::GetLocal(moduleName + "SystemActiveErr")),
      m_NormalizationMode(CoreData::Factory::latest()->Get<bool>("JoystickNormalizationModeActive")),
      m_BacklightFault(CoreData::WriteCachedDatum<bool>::CreateDiscrete())
{
    // Only monitors that do not exist yet are created, so every module's handler feeds the same
    // six monitors.
    CreateJoystickErrorMonitors();
    JoystickErrorMonitor::Get(JoystickErrorMonitor::BacklightComm)->AddSource(m_BacklightFault);

    const std::string joystickPrefix = moduleName + "JS";
    for (unsigned n = 1; n <= m_JoystickCount; ++n) {
        // The last joystick takes only the four flags marked for it: for example
        // "TZLR2JS5IntegrityErr1" is added, but no flag ending in "Err2".
        const bool last = n == m_JoystickCount;
        for (const Flag& flag : JoystickFlags)
            if (!last || flag.onLastJoystick)
                AddEntry(n - 1, joystickPrefix + std::to_string(n) + flag.suffix, flag.code, flag.fault);
    }
    // Each TZLR joystick has its own push button; the Varkstell buttons all count for
    // its first joystick.
    for (unsigned b = 1; b <= m_PushButtonCount; ++b)
        AddEntry(m_JoystickCount == m_PushButtonCount ? b - 1 : 0, moduleName + "PB" + std::to_string(b) + "Err", SignalCode,
                 JoystickErrorMonitor::PushButton);
    // The normalization flags are added after the push buttons, so they come last in each
    // joystick's list. The ActiveErr items are made in joystick order, so index n - 1 holds
    // joystick n's code.
    for (unsigned n = 1; n <= m_JoystickCount; ++n) {
        AddEntry(n - 1, joystickPrefix + std::to_string(n) + "NormErr", SignalCode, JoystickErrorMonitor::Normalization);
        m_ActiveErrors.push_back(CoreData::WriteCachedDatum<unsigned char>::GetLocal(joystickPrefix + std::to_string(n) + "ActiveErr"));
    }

    // Each entry's change recomputes only its own joystick's code; each handler captures its index
    // by value.
    for (unsigned index = 0; index < m_Errors.size(); ++index)
        for (JoystickErrorEntry& entry : m_Errors[index])
            entry.error->changed = [this, index](CoreData::Datum<bool>&, const bool&) { UpdateJoystickError(index); };
    // The 1 here and the 4 in OnNormalizationModeChanged only tell the log which caller it was.
    m_TransmissionError->changed = [this](CoreData::Datum<unsigned char>&, const unsigned char&) { UpdateSystemError(1); };
    m_NormalizationMode->changed = [this](CoreData::Datum<bool>&, const bool&) { OnNormalizationModeChanged(); };
}

void JoystickErrorHandler::AddEntry(unsigned joystickIndex, const std::string& itemName, int code,
                                    JoystickErrorMonitor::Fault fault)
{
    // An index past the joysticks drops the flag without notice. With unequal button counts every
    // button goes to index 0, which exists whenever the module has a joystick.
    if (joystickIndex >= m_Errors.size())
        return;
    m_Errors[joystickIndex].push_back(JoystickErrorEntry{CoreData::LocalFactory::GetDatum<bool>(itemName, false), code});
    JoystickErrorMonitor::Get(fault)->AddSource(CoreData::LocalFactory::GetDatum<bool>(itemName, false));
}

void JoystickErrorHandler::UpdateJoystickError(unsigned joystickIndex)
{
    auto& activeError = m_ActiveErrors.at(joystickIndex);
    // During normalization 0 is written, rather than the previous code being left in place.
    activeError->Write(m_NormalizationMode->Read() ? 0 : FirstActiveErrorCode(joystickIndex));
}

void JoystickErrorHandler::UpdateSystemError(unsigned reason)
{
    kit::Log::Error("UpdateSystemError Called %i", static_cast<int>(reason));
    // While normalization is active, TransmissionErrorCode is not called, so the backlight fault
    // keeps its last value.
    if (m_NormalizationMode->Read())
        m_SystemActiveError->Write(0);
    else
        m_SystemActiveError->Write(TransmissionErrorCode());
}

void JoystickErrorHandler::OnNormalizationModeChanged()
{
    UpdateSystemError(4);
    for (unsigned index = 0; index < m_JoystickCount; ++index)
        UpdateJoystickError(index);
}

unsigned char JoystickErrorHandler::FirstActiveErrorCode(unsigned joystickIndex)
{
    // For example, with a range flag and an off-centre flag both set, the range entry comes first
    // and 7 is returned.
    for (const JoystickErrorEntry& entry : m_Errors.at(joystickIndex))
        if (entry.error->Read())
            return static_cast<unsigned char>(entry.code);
    return 0;
}

unsigned char JoystickErrorHandler::TransmissionErrorCode()
{
    // Only the value 1 counts; 0, 2 or any other value gives 0 and clears the backlight fault.
    const bool fault = m_TransmissionError->Read() == 1;
    m_BacklightFault->Write(fault);
    return fault ? TransmissionFaultCode : 0;
}

std::shared_ptr<JoystickErrorHandler> MakeJoystickErrorHandler(unsigned partNumber, unsigned moduleNumber)
{
    switch (partNumber) {
    case JoystickModule::TZLRPartNumber:
        return std::make_shared<JoystickErrorHandler>("TZLR" + std::to_string(moduleNumber), 5, 5);
    case JoystickModule::VarkstellPartNumber:
        // Two joysticks against eight buttons: because the counts differ, all eight button flags
        // go to the first joystick.
        return std::make_shared<JoystickErrorHandler>("Varkstell" + std::to_string(moduleNumber), 2, 8);
    default:
        kit::Log::Error("JoystickErrorHandler does not support part: %u", partNumber);
        return nullptr;
    }
}
