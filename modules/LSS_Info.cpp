/*
 * Builds one pairing kind: its pairing datum, a serial-number holder, and a mapping at the kind's
 * default node id that is cut down to a single SDO upload of the identity object's serial number,
 * run by "RequestSN". OnPairingChanged compares each new table with the last snapshot and calls
 * the holding or module reset callback that the set-up visitor set.
 */
#include "modules/LSS_Info.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/IDeviceManager.h"
#include "CoreData/DatumSignal.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "modules/Module.h"

namespace {

// CANopen identity object; its sub-index 4 holds the device's serial number.
const int IdentityObject = 0x1018;
const int SerialNumberSubIndex = 4;

} // namespace

// m_LastPairing is declared after m_Pairing, so the table read here is the baseline for the first
// change.
LSS_Info::LSS_Info(std::uint32_t partNumber, unsigned defaultNodeId, const std::string& pairingItem,
                   std::shared_ptr<IDeviceManager> defaultDevices, bool standardIndexOrder)
    : m_Pairing(PairingInfoDatum::Create(pairingItem)),
      m_Serial(CoreData::DiscreteDatum<int>::Create()),
      m_DefaultMapping(std::make_shared<CANOpenMapping>(
          partNumber, static_cast<int>(defaultNodeId), false, defaultDevices, standardIndexOrder,
          CoreData::TimerFactory::Make(Module::SdoTimeoutMilliseconds, false))),
      m_PartNumber(partNumber),
      m_DefaultNodeId(defaultNodeId),
      m_LastPairing(m_Pairing->Read())
{
    // The default node id needs a device record for the mapping to file its state in.
    CoreData::RegisteredDeviceList devices = defaultDevices->GetDevices();
    // The record is added only when the list lacks it, so the same part and node are not added
    // twice.
    if (!devices.ContainsNodeID(partNumber, defaultNodeId)) {
        CoreData::RegisteredDevice device;
        device.PartNumber = partNumber;
        device.NodeID = defaultNodeId;
        devices.push_back(device);
        CoreData::LocalFactory::GetDatum<CoreData::RegisteredDeviceList>("DefaultDevices", false)->Write(devices);
    }

    // Its one job: read the serial number of the device waiting there, never start it.
    m_DefaultMapping->ClearSequences();
    m_DefaultMapping->DisableNodeStart();
    // A repeating tick-period timer replaces the SDO-timeout timer built in the initializer list.
    m_DefaultMapping->SetTimer(CoreData::TimerFactory::Make(Module::TickMilliseconds, true));
    SDO_Builder request = SDO_Builder::Upload(IdentityObject);
    // The 32-bit upload result goes into m_Serial, whose change handler the set-up visitor sets.
    request.SetSubIndex(SerialNumberSubIndex).SetValue(ConcreteMappedDatum<int>::Create(m_Serial, 32));
    // Kinds built with standardIndexOrder get the index bytes of this request swapped.
    if (standardIndexOrder)
        request.SwapIndexBytes();
    auto sequence = request.Create(*m_DefaultMapping);
    sequence->SetTrigger(CoreData::DatumSignal<bool>::Create(CoreData::LocalFactory::GetDatum<bool>("RequestSN", false)));
    m_DefaultMapping->AddSequence(sequence);

    m_Pairing->changed = [this](CoreData::Datum<PairingInfoDatum::Table>&, const PairingInfoDatum::Table&) {
        OnPairingChanged();
    };
}

Module* LSS_Info::FindModule(unsigned moduleNumber) const
{
    const auto found = m_Modules.find(moduleNumber);
    return found == m_Modules.end() ? nullptr : found->second;
}

// For example, serial S moving from module 2 to module 3 resets module 2's node, and S going from
// absent or 0 to 3 resets the holding node. Serials dropped from the table trigger nothing, and
// unchanged entries are skipped.
void LSS_Info::OnPairingChanged()
{
    const PairingInfoDatum::Table table = m_Pairing->Read();
    for (const auto& [serial, moduleNumber] : table) {
        const auto last = m_LastPairing.find(serial);
        const unsigned char old = last == m_LastPairing.end() ? 0 : last->second;
        if (old == moduleNumber)
            continue;
        if (old == 0) {
            if (m_HoldingReset)
                m_HoldingReset();
        } else if (m_ModuleReset) {
            m_ModuleReset(m_PartNumber, old);
        }
    }
    // The snapshot is replaced only after every reset has been sent.
    m_LastPairing = table;
}
