/*
 * Files the walked modules into one LSS_Info per pairing kind or into four fixed slots. Connect
 * then gives out node ids and registers every mapping with the can0 processor. Kinds fitted once
 * use their factory default id. Kinds fitted more often draw from one NodePool, shared across
 * kinds in KindIndex order, and their default-node mapping is connected so that its serial read
 * feeds AssignDevice, which has the LSS master move or park the device. Pairing changes and
 * "ResetNode" lead to ResetByModuleNumber and ResetByNodeId, which clear the device record, mark
 * the mapping assigned again, reset the node and request serial numbers again. The walk must come
 * before StartupResetNodeIds and Connect.
 */
#include "modules/LSS_SetupVisitor.h"

#include "CAN/CANMessageProcessor.h"
#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/LSS_Handler.h"
#include "CAN/IDeviceManager.h"
#include "CAN/LegacyMapping.h"
#include "CoreData/Factory.h"
#include "CoreData/FatalError.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"
#include "modules/DirectModule.h"
#include "modules/HubModule.h"
#include "modules/JoystickModule.h"
#include "modules/LSS_Info.h"
#include "modules/OperatorInterfaceModule.h"
#include "modules/OxvelModule.h"
#include "modules/RX27InputModule.h"
#include "modules/SimulatorModule.h"
#include "modules/TenPortValveModule.h"
#include "modules/TwentyPortValveModule.h"

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace {

// The pairing kinds, in the order they are created, connected and take node ids from
// the pool.
enum KindIndex { Varkstell, WQE, RX27, TZLR, TenPort, TwentyPort, KindCount };

// One pairing kind: its part number, its factory default node id, the name of its pairing item and
// whether its SDO index bytes are swapped (LSS_Info's standardIndexOrder).
struct KindSpec {
    std::uint32_t partNumber;
    unsigned defaultNodeId;
    const char* pairingItem;
    bool standardIndexOrder;
};

// Indexed by KindIndex, so the rows must stay in the enum's order; only the RX27 row swaps index
// bytes.
const KindSpec Kinds[KindCount] = {
    {3319085, 19, "Varkstell_PairingInfo", false}, {57241, 13, "WQE_PairingInfo", false},
    {3302659, 14, "RX27_PairingInfo", true},       {57268, 11, "TZLR_PairingInfo", false},
    {3306417, 15, "TenPort_PairingInfo", false},   {57203, 9, "TwentyPort_PairingInfo", false},
};

// Part numbers of the four fixed modules; ConfigureMapping matches on these.
const std::uint32_t HubPart = 3324476, OxvelPart = 738120, OperatorInterfacePart = 3308732, SimulatorPart = 3325481;
// Node ids of the fixed modules; each is also kept out of the pool.
const unsigned HubNode = 6, OxvelNode = 10, OperatorInterfaceNode = 16, SimulatorNode = 20;
// Devices that still run old firmware answer at these node ids.
const int LegacyWQENode = 5, LegacyTZLRNode = 1;
// The controller's own heartbeat on can0 (node 3) and the one it watches for there (node 4).
const unsigned ControllerNode = 3, WatchedNode = 4;

// Whether something else on can0 uses the node id: a fixed module, a pairing kind's
// factory default (where a kind fitted once lives and where new devices of a kind
// fitted more often arrive), the holding node of unpaired devices, the controller's
// heartbeats or old firmware.
bool UsedOutsideThePool(unsigned node)
{
    // Nine fixed ids, then each kind's default id. With the current tables, 15 distinct ids from 1
    // to 60 are left out: 1, 3, 4, 5, 6, 9, 10, 11, 13, 14, 15, 16, 18, 19 and 20.
    for (unsigned used : {HubNode, OxvelNode, OperatorInterfaceNode, SimulatorNode, LSS_SetupVisitor::HoldingNodeId,
                          ControllerNode, WatchedNode, static_cast<unsigned>(LegacyWQENode),
                          static_cast<unsigned>(LegacyTZLRNode)})
        if (node == used)
            return true;
    for (const KindSpec& kind : Kinds)
        if (node == kind.defaultNodeId)
            return true;
    return false;
}

} // namespace

// Steps down from m_Next past the ids used elsewhere, returns the current id and then decrements
// it. A fresh pool gives 60, 59 and so on down to 21, then 17, 12, 8, 7 and 2, and after that
// always 0. The m_Next >= 1 guard stops the unsigned counter at 0 instead of letting it wrap.
unsigned LSS_SetupVisitor::NodePool::Take()
{
    while (m_Next >= 1 && UsedOutsideThePool(m_Next))
        --m_Next;
    return m_Next >= 1 ? m_Next-- : 0;
}

// Counts the ids by draining a fresh pool: 45 with the current exclusions (60 minus 15), for the
// fatal-error message.
unsigned LSS_SetupVisitor::NodePool::Size()
{
    NodePool pool;
    unsigned size = 0;
    while (pool.Take() != 0)
        ++size;
    return size;
}

// Builds one LSS_Info per Kinds row, each registering its default device record and its serial
// read. It then drops unpaired entries, gives the LSS master a repeating tick timer and sends
// "ResetNode" writes to ResetByNodeId.
LSS_SetupVisitor::LSS_SetupVisitor(std::shared_ptr<IDeviceManager> devices, std::shared_ptr<IDeviceManager> defaultDevices,
                                   std::shared_ptr<ICANBus> bus)
    : m_RequestSN(CoreData::LocalFactory::GetDatum<bool>("RequestSN", false)),
      m_ResetNode(CoreData::Factory::latest()->Get<int>("ResetNode")),
      m_Master(std::make_shared<LSS_Handler>()),
      m_Network(std::move(bus)),
      m_DefaultDevices(std::move(defaultDevices)),
      m_Devices(std::move(devices))
{
    for (int i = 0; i < KindCount; ++i)
        m_Kinds[i] = std::make_shared<LSS_Info>(Kinds[i].partNumber, Kinds[i].defaultNodeId, Kinds[i].pairingItem,
                                                m_DefaultDevices, Kinds[i].standardIndexOrder);
    // Entries with module 0 are dropped at start, so a device parked in an earlier run counts as
    // unknown again when its serial is next read, and it is parked again.
    for (auto& kind : m_Kinds)
        RemoveUnpairedEntries(*kind);
    m_Master->SetTimer(CoreData::TimerFactory::Make(Module::TickMilliseconds, true));
    m_ResetNode->changed = [this](CoreData::Datum<int>&, const int& nodeId) { ResetByNodeId(nodeId); };
}

// These handlers capture this, so clearing them keeps later writes from calling into a destroyed
// visitor.
LSS_SetupVisitor::~LSS_SetupVisitor()
{
    m_ResetNode->changed = nullptr;
    for (auto& kind : m_Kinds)
        kind->SerialHolder()->changed = nullptr;
}

// table.erase returns the next entry, so the iterator is moved on by hand only for entries that
// are kept; the filtered table is written back even when nothing was removed.
void LSS_SetupVisitor::RemoveUnpairedEntries(LSS_Info& kind)
{
    PairingInfoDatum::Table table = kind.Pairing()->Read();
    for (auto entry = table.begin(); entry != table.end();)
        entry = entry->second == 0 ? table.erase(entry) : std::next(entry);
    kind.Pairing()->Write(table);
}

// Null for the fixed modules' parts and for any other part not in Kinds.
std::shared_ptr<LSS_Info> LSS_SetupVisitor::Kind(std::uint32_t partNumber) const
{
    for (const auto& kind : m_Kinds)
        if (kind->PartNumber() == partNumber)
            return kind;
    return nullptr;
}

// --- The walk ------------------------------------------------------------------

void LSS_SetupVisitor::Enter(std::uint32_t partNumber, Module& module)
{
    // Kind always finds the part here, because every caller passes a part number from Kinds; a
    // second module with the same number replaces the first.
    Kind(partNumber)->Modules()[module.GetModuleNumber()] = &module;
}

void LSS_SetupVisitor::VisitDirectModule(DirectModule& module) { Enter(Kinds[WQE].partNumber, module); }
void LSS_SetupVisitor::VisitHubModule(HubModule& module) { m_Hub = &module; }
void LSS_SetupVisitor::VisitOxvelModule(OxvelModule& module) { m_Oxvel = &module; }
void LSS_SetupVisitor::VisitRX27InputModule(RX27InputModule& module) { Enter(Kinds[RX27].partNumber, module); }

// Any part other than the Varkstell one is filed under TZLR.
void LSS_SetupVisitor::VisitJoystickModule(JoystickModule& module)
{
    const bool varkstell = module.GetPartNumber() == Kinds[Varkstell].partNumber;
    Enter(Kinds[varkstell ? Varkstell : TZLR].partNumber, module);
}

void LSS_SetupVisitor::VisitOperatorInterfaceModule(OperatorInterfaceModule& module) { m_OperatorInterface = &module; }
void LSS_SetupVisitor::VisitSimulatorModule(SimulatorModule& module) { m_Simulator = &module; }
void LSS_SetupVisitor::VisitTenPortValveModule(TenPortValveModule& module) { Enter(Kinds[TenPort].partNumber, module); }
void LSS_SetupVisitor::VisitTwentyPortValveModule(TwentyPortValveModule& module)
{
    Enter(Kinds[TwentyPort].partNumber, module);
}

// --- Connecting ------------------------------------------------------------------

std::vector<unsigned> LSS_SetupVisitor::StartupResetNodeIds() const
{
    // std::greater orders the set highest first and merges duplicate ids.
    std::set<unsigned, std::greater<unsigned>> nodes;
    if (m_Oxvel)
        nodes.insert(OxvelNode);
    if (m_Simulator)
        nodes.insert(SimulatorNode);
    // As Connect hands them out.
    NodePool pool;
    for (const auto& kind : m_Kinds) {
        if (kind->Modules().size() == 1) {
            nodes.insert(kind->DefaultNodeId());
            continue;
        }
        for (std::size_t module = 0; module < kind->Modules().size(); ++module)
            if (const unsigned node = pool.Take())
                nodes.insert(node);
    }
    return {nodes.begin(), nodes.end()};
}

void LSS_SetupVisitor::Connect(const std::shared_ptr<CANMessageProcessor>& processor)
{
    // A fresh pool starting at 60, used up by ConnectModuleMappings across the kinds in m_Kinds
    // order, which StartupResetNodeIds repeats.
    NodePool pool;
    processor->AddMapping(m_Master);
    processor->ConnectTransmitter(m_Master);

    auto factory = CoreData::Factory::latest();
    // Legacy mappings watch the old-firmware node ids of WQE and TZLR devices and report through
    // the detection items; they must exist before ConnectSingleModule, which hands them the single
    // module's mapping.
    m_LegacyWQE = std::make_shared<LegacyMapping>(static_cast<int>(Kinds[WQE].partNumber), LegacyWQENode,
                                                  factory->Get<bool>("LegacyWQEDetected"), m_Devices);
    processor->AddMapping(m_LegacyWQE);
    m_LegacyTZLR = std::make_shared<LegacyMapping>(static_cast<int>(Kinds[TZLR].partNumber), LegacyTZLRNode,
                                                   factory->Get<bool>("LegacyTZLRDetected"), m_Devices);
    processor->AddMapping(m_LegacyTZLR);

    if (m_Hub)
        ConnectMapping(*m_Hub, HubNode, processor);
    if (m_Oxvel)
        ConnectMapping(*m_Oxvel, OxvelNode, processor);
    if (m_OperatorInterface)
        ConnectMapping(*m_OperatorInterface, OperatorInterfaceNode, processor);
    if (m_Simulator)
        ConnectMapping(*m_Simulator, SimulatorNode, processor);

    // A kind with no module is skipped, so its default-node mapping is never added and runs no
    // serial read.
    for (auto& kind : m_Kinds) {
        if (kind->Modules().size() == 1)
            ConnectSingleModule(kind, processor);
        else if (kind->Modules().size() > 1)
            ConnectModuleMappings(kind, pool, processor);
    }
    // Runs the serial upload of every connected default-node mapping; for kinds fitted several
    // times, the result reaches AssignDevice through the serial holder.
    m_RequestSN->Write(true);
}

// A kind fitted once lives at its factory default node id, whatever its module number.
void LSS_SetupVisitor::ConnectSingleModule(const std::shared_ptr<LSS_Info>& kind,
                                           const std::shared_ptr<CANMessageProcessor>& processor)
{
    // The map holds exactly one module here.
    Module& module = *kind->Modules().begin()->second;
    const unsigned node = kind->DefaultNodeId();
    LegacyMapping* legacy = nullptr;
    // Only WQE and TZLR have a legacy mapping.
    if (kind == m_Kinds[WQE])
        legacy = m_LegacyWQE.get();
    else if (kind == m_Kinds[TZLR])
        legacy = m_LegacyTZLR.get();
    // For WQE and TZLR, the device record gets the default node id before the mapping is
    // connected; the records of other kinds are not touched here.
    if (legacy)
        m_Devices->SetNodeID(module.GetPartNumber(), module.GetModuleNumber(), node);
    ConnectMapping(module, node, processor);
    if (legacy)
        legacy->SetMapping(module.GetMapping(m_Devices));
}

// Registers the mapping for both receiving and transmitting, then sets its node id and marks it
// assigned.
void LSS_SetupVisitor::ConnectMapping(Module& module, unsigned nodeId, const std::shared_ptr<CANMessageProcessor>& processor)
{
    auto mapping = module.GetMapping(m_Devices);
    processor->AddMapping(mapping);
    processor->ConnectTransmitter(mapping);
    mapping->SetNodeId(static_cast<int>(nodeId));
    mapping->SetAssigned();
}

void LSS_SetupVisitor::ConnectModuleMappings(const std::shared_ptr<LSS_Info>& kind, NodePool& pool,
                                             const std::shared_ptr<CANMessageProcessor>& processor)
{
    // The kind's default-node mapping is connected only here, so serial numbers of newly arrived
    // devices are read only for kinds fitted several times.
    processor->AddMapping(kind->DefaultNodeMapping());
    processor->ConnectTransmitter(kind->DefaultNodeMapping());
    // Modules come in rising module number, as a std::map orders them; entry is advanced by hand
    // because the refusal branch erases it instead.
    for (auto entry = kind->Modules().begin(); entry != kind->Modules().end();) {
        const auto [moduleNumber, module] = *entry;
        const unsigned node = pool.Take();
        if (node == 0) {
            // Off the bus and out of the set-up: no mapping is built for it, no device is
            // moved to it.
            RefuseModuleWithoutNode(*module);
            // erase returns the next entry; every later module of the kind is refused too, since
            // the pool keeps returning 0.
            entry = kind->Modules().erase(entry);
            continue;
        }
        ++entry;
        const std::uint32_t part = module->GetPartNumber();
        auto mapping = module->GetMapping(m_Devices);
        // For example, module 2 of a kind given id 59 stores 59 -> (part, 2), which ResetByNodeId
        // later looks up.
        m_NodeTable[node] = {part, moduleNumber};
        m_Devices->SetNodeID(part, moduleNumber, node);
        // The record at the new id starts as not communicating and with no parameters until the
        // device arrives there.
        m_Devices->SetCommunicatingByNodeID(part, node, false);
        m_Devices->ClearParameters(part, moduleNumber);
        processor->AddMapping(mapping);
        processor->ConnectTransmitter(mapping);
        mapping->SetNodeId(static_cast<int>(node));
        mapping->SetAssigned();
    }
    // A weak_ptr keeps the kind from owning itself through its serial holder's handler; if the
    // kind is gone, the read is dropped.
    std::weak_ptr<LSS_Info> weakKind = kind;
    kind->SerialHolder()->changed = [this, weakKind](CoreData::Datum<int>&, const int& serial) {
        if (auto held = weakKind.lock())
            AssignDevice(held, static_cast<std::uint32_t>(serial));
    };
    // The holding reset resets node 18 for a device that was parked; the module reset resets the
    // node of the module the device was paired to.
    kind->SetHoldingReset([this] { m_Network.ResetNode(HoldingNodeId); });
    kind->SetModuleReset([this](std::uint32_t part, std::uint32_t module) { ResetByModuleNumber(part, module); });
}

// The first module without a node id is reported; the configuration must not be
// trusted (the next start is in recovery mode).
void LSS_SetupVisitor::RefuseModuleWithoutNode(const Module& module)
{
    // m_PoolExhausted limits the report to the first refused module; later ones are refused
    // without a report.
    if (m_PoolExhausted)
        return;
    m_PoolExhausted = true;
    // The module's name is quoted in the message only when it has one.
    const std::string name = module.GetName().empty() ? std::string() : " (\"" + module.GetName() + "\")";
    ReportFatalError("LSS set-up: no free CANopen node id for module " + std::to_string(module.GetModuleNumber()) +
                     " of part " + std::to_string(module.GetPartNumber()) + name + ": the node ids from " +
                     std::to_string(FirstPoolNodeId) + " down to 1 that no other device uses (" +
                     std::to_string(NodePool::Size()) +
                     ") are given out to the modules of kinds fitted more than once; this module and the ones after it "
                     "are left off the bus");
}

// --- Pairing -------------------------------------------------------------------

void LSS_SetupVisitor::AssignDevice(const std::shared_ptr<LSS_Info>& kind, std::uint32_t serialNumber)
{
    // A serial number of 0 is ignored.
    if (serialNumber == 0)
        return;
    kit::Log::Notice("AssignDevice");
    PairingInfoDatum::Table table = kind->Pairing()->Read();
    // An unknown serial is stored as unpaired (module 0) and written back before the device is
    // parked below.
    if (!table.count(serialNumber)) {
        kit::Log::Notice(" - Pairing info not found");
        table[serialNumber] = 0;
        kind->Pairing()->Write(table);
    }
    const unsigned moduleNumber = table[serialNumber];
    if (moduleNumber == 0) {
        kit::Log::Notice(" - Unassigned...");
        // Takes the part of the kind's first walked module if there is one, otherwise the kind's
        // own part number.
        const std::uint32_t part =
            kind->Modules().empty() ? kind->PartNumber() : kind->Modules().begin()->second->GetPartNumber();
        // Parks the device at 18; the result of Start is not checked on this path.
        m_Master->Start(part, serialNumber, HoldingNodeId);
        return;
    }
    kit::Log::Notice(" - Assigning...");
    // A pairing that names a module number the configuration lacks causes no action.
    Module* module = kind->FindModule(moduleNumber);
    if (!module)
        return;
    const std::uint32_t part = module->GetPartNumber();
    auto mapping = module->GetMapping(m_Devices);
    // The node id that ConnectModuleMappings set on the mapping.
    const auto node = static_cast<unsigned>(mapping->GetNodeId());
    // Stops when the LSS master does not start the move.
    if (!m_Master->Start(part, serialNumber, node))
        return;
    kit::Log::Notice("Initializing LSS - %u %u %u", part, serialNumber, node);
    // Another device already answers at the target id: the record there holds a different serial
    // and is communicating. So this mapping gives up its assignment and a reset of that node is
    // requested instead of the mapping being activated.
    if (m_Devices->GetSerialNumberByNodeID(part, node) != serialNumber && m_Devices->IsCommunicatingByNodeID(part, node)) {
        kit::Log::Error(" - Duplicate!");
        mapping->ClearAssigned();
        m_Devices->SetResetRequestedByNodeID(part, node, true);
        return;
    }
    mapping->OnActiveChanged();
}

// --- Resets --------------------------------------------------------------------

Module* LSS_SetupVisitor::FindModule(std::uint32_t partNumber, std::uint32_t moduleNumber) const
{
    // A part from Kinds is answered by that kind alone, even when its module is missing; a fixed
    // module must match both the part and the module number.
    for (const auto& kind : m_Kinds)
        if (kind->PartNumber() == partNumber)
            return kind->FindModule(moduleNumber);
    for (Module* module : {m_Hub, m_Oxvel, m_OperatorInterface, m_Simulator})
        if (module && module->GetPartNumber() == partNumber && module->GetModuleNumber() == moduleNumber)
            return module;
    return nullptr;
}

// Scans the whole device list; ResetByModuleNumber needs both a walked module and a record before
// it changes anything.
bool LSS_SetupVisitor::HasDeviceRecord(std::uint32_t partNumber, std::uint32_t moduleNumber)
{
    for (const auto& device : m_Devices->GetDevices())
        if (device.PartNumber == partNumber && device.ModuleNumber == moduleNumber)
            return true;
    return false;
}

// The order matters: the record is cleared and published, the mapping is marked assigned again,
// the node at the record's id is reset, and then "RequestSN" is written so that default-node
// mappings read the serial of whatever device arrives.
void LSS_SetupVisitor::ResetByModuleNumber(std::uint32_t partNumber, std::uint32_t moduleNumber)
{
    kit::Log::Notice("ResetByModuleNumber %u-%u", partNumber, moduleNumber);
    // A pairing may name a module the configuration does not have; there is no node to reset.
    if (!FindModule(partNumber, moduleNumber) || !HasDeviceRecord(partNumber, moduleNumber)) {
        kit::Log::Notice(" - no such module, nothing reset");
        return;
    }
    m_Devices->SetCommunicating(partNumber, moduleNumber, false);
    m_Devices->SetResetRequested(partNumber, moduleNumber, false);
    m_Devices->ClearParameters(partNumber, moduleNumber);
    m_Devices->SetSerialNumber(partNumber, moduleNumber, 0);
    m_Devices->PublishDevices();
    ConfigureMapping(partNumber, moduleNumber);
    // The node id comes from the device record, for example the pool id that ConnectModuleMappings
    // stored.
    const unsigned node = m_Devices->GetNodeID(partNumber, moduleNumber);
    kit::Log::Notice(" - Node ID: %u", node);
    m_Network.ResetNode(node);
    m_RequestSN->Write(true);
}

void LSS_SetupVisitor::ResetByNodeId(int nodeId)
{
    // 0 would reset every node, yet the display also clears the item with it: no request.
    if (nodeId < 1 || nodeId > 127) {
        // Values outside 1 to 127, the CANopen node id range, are only logged.
        kit::Log::Notice("ResetByNodeId %d - not a node id, ignored", nodeId);
        return;
    }
    const auto node = static_cast<unsigned>(nodeId);
    kit::Log::Notice("ResetByNodeId %u", node);
    // Only pool ids are in m_NodeTable; for fixed, default or holding ids no record is touched,
    // but the node is still reset below.
    const auto entry = m_NodeTable.find(node);
    if (entry != m_NodeTable.end()) {
        const auto [part, module] = entry->second;
        kit::Log::Notice(" - module found!");
        kit::Log::Notice(" - Part: %u - Module: %u", part, module);
        // The same clean-up as ResetByModuleNumber, but the record is found by node id within the
        // part.
        m_Devices->SetCommunicatingByNodeID(part, node, false);
        m_Devices->SetResetRequestedByNodeID(part, node, false);
        m_Devices->ClearParameters(part, module);
        m_Devices->SetSerialNumberByNodeID(part, node, 0);
        m_Devices->PublishDevices();
        ConfigureMapping(part, module);
    }
    // For example, ResetByNodeId(59) clears the record of the module given 59 and resets node 59,
    // while ResetByNodeId(18) only resets the parked devices' node and requests serials again.
    m_Network.ResetNode(node);
    m_RequestSN->Write(true);
}

void LSS_SetupVisitor::ConfigureMapping(std::uint32_t partNumber, std::uint32_t moduleNumber)
{
    // For a pairing kind, only its walked module is marked assigned again; unlike an unknown part,
    // a missing module returns without a log.
    if (auto kind = Kind(partNumber)) {
        if (Module* module = kind->FindModule(moduleNumber))
            module->GetMapping(m_Devices)->SetAssigned();
        return;
    }
    Module* fixed = nullptr;
    if (partNumber == HubPart)
        fixed = m_Hub;
    else if (partNumber == OxvelPart)
        fixed = m_Oxvel;
    else if (partNumber == OperatorInterfacePart)
        fixed = m_OperatorInterface;
    else if (partNumber == SimulatorPart)
        fixed = m_Simulator;
    // Unknown parts, and fixed parts whose module was not walked, are logged as errors.
    if (!fixed) {
        kit::Log::Error("LSS_SetupVisitor::ConfigureMapping - Can't find module %u-%u", partNumber, moduleNumber);
        return;
    }
    fixed->GetMapping(m_Devices)->SetAssigned();
}
