#include "modules/SimulatorModule.h"

#include "CAN/BitfieldMappedValue.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/NullMappedValue.h"
#include "CoreData/Factory.h"
#include "modules/ModuleVisitor.h"

#include <map>

namespace {

constexpr int SendDelayMilliseconds = 300;

// The revision letters of a hardware configuration and their numbers.
const std::map<std::string, int>& RevisionLetters()
{
    static const std::map<std::string, int> letters = [] {
        std::map<std::string, int> table;
        for (char letter = 'A'; letter <= 'R'; ++letter)
            table[std::string(1, letter)] = letter - 'A';
        return table;
    }();
    return letters;
}

} // namespace

SimulatorModule::SimulatorModule(unsigned int partNumber, unsigned int moduleNumber)
    : Module(partNumber, moduleNumber),
      // Declared as the mapping declares it, so that a store without it (recovery mode on
      // an empty store builds the default modules too) does not stop the start.
      m_KeyPower(CoreData::WriteCachedDatum<bool>::Declare("DashKeyPower", true)),
      m_RevisionNumber(CoreData::WriteCachedDatum<int>::Declare("HardwareConfig_Revision_int", 0)),
      m_RevisionLetter(CoreData::Factory::latest()->Declare<std::string>("Version_HardwareConfigRev", ""))
{
    // A letter the item holds already is converted at its next change only.
    m_RevisionLetter->changed = [this](CoreData::Datum<std::string>&, const std::string&) {
        OnHardwareConfigRevChanged();
    };
}

void SimulatorModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitSimulatorModule(*this);
}

void SimulatorModule::OnHardwareConfigRevChanged()
{
    const auto letter = RevisionLetters().find(m_RevisionLetter->Read());
    if (letter != RevisionLetters().end())
        m_RevisionNumber->Write(letter->second);
}

std::shared_ptr<CANOpenMapping> SimulatorModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    auto mapping = MakeNodeMapping(devices, true, false);

    auto present = CoreData::WriteCachedDatum<bool>::Declare("SimulatorPresent", false);
    mapping->Communicating.connect([present](bool communicating) { present->Write(communicating); });

    auto pdo = mapping->AddTransmitPDO(SendDelayMilliseconds);
    auto bits = std::make_shared<BitfieldMappedValue>(8, true);
    bits->Add(0, CoreData::WriteCachedDatum<bool>::Declare("DashKeyPower", true));
    bits->Add(1, CoreData::WriteCachedDatum<bool>::Declare("ShutdownImmediately", false));
    pdo->ConnectValue(bits);
    pdo->ConnectValue(ConcreteMappedDatum<int>::Create(CoreData::WriteCachedDatum<int>::Declare("Version_HardwareConfig_int", 0), 16));
    pdo->ConnectValue(ConcreteMappedDatum<int>::Create(CoreData::WriteCachedDatum<int>::Declare("HardwareConfig_Revision_int", 0), 16));
    pdo->ConnectValue(NullMappedValue::Create(24, 0));
    return mapping;
}
