#pragma once

#include "CoreData/DiscreteDatum.h"
#include "CoreData/PairingInfoDatum.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class CANOpenMapping;
class IDeviceManager;
class Module;

// One module kind that can be fitted several times and is paired by serial number: its
// pairing table (serial number -> module number, 0 = seen but not paired), the kind's
// modules met by the set-up's walk, and the node mapping of the kind's factory default
// node id, which reads the serial number (object 0x1018 sub 4) of whichever device waits
// there into the serial holder. Every write of the in-process "RequestSN" runs that read
// again.
//
// A change of the pairing table resets where the moved device now sits: node 18 for a
// device that was parked, the old module's node for one that was paired elsewhere.
class LSS_Info {
public:
    using HoldingReset = std::function<void()>;
    using ModuleReset = std::function<void(std::uint32_t partNumber, std::uint32_t moduleNumber)>;

    LSS_Info(std::uint32_t partNumber, unsigned defaultNodeId, const std::string& pairingItem,
             std::shared_ptr<IDeviceManager> defaultDevices, bool standardIndexOrder);
    LSS_Info(const LSS_Info&) = delete;
    LSS_Info& operator=(const LSS_Info&) = delete;

    // The pairing item's change handler.
    void OnPairingChanged();

    std::uint32_t PartNumber() const { return m_PartNumber; }
    unsigned DefaultNodeId() const { return m_DefaultNodeId; }
    const std::shared_ptr<PairingInfoDatum>& Pairing() const { return m_Pairing; }
    const std::shared_ptr<CoreData::DiscreteDatum<int>>& SerialHolder() const { return m_Serial; }
    const std::shared_ptr<CANOpenMapping>& DefaultNodeMapping() const { return m_DefaultMapping; }
    // By module number; a later module with the same number replaces the earlier one.
    std::map<unsigned, Module*>& Modules() { return m_Modules; }
    // The module of the number, or null.
    Module* FindModule(unsigned moduleNumber) const;

    void SetHoldingReset(HoldingReset reset) { m_HoldingReset = std::move(reset); }
    void SetModuleReset(ModuleReset reset) { m_ModuleReset = std::move(reset); }

private:
    std::shared_ptr<PairingInfoDatum> m_Pairing;
    std::map<unsigned, Module*> m_Modules;
    std::shared_ptr<CoreData::DiscreteDatum<int>> m_Serial;
    std::shared_ptr<CANOpenMapping> m_DefaultMapping;
    HoldingReset m_HoldingReset;
    ModuleReset m_ModuleReset;
    std::uint32_t m_PartNumber;
    unsigned m_DefaultNodeId;
    PairingInfoDatum::Table m_LastPairing;
};
