/*
 * Builds and keeps the items of an output module's ports and manages taking the module out of use.
 * AddOutput makes an on/off or proportional item per port, wrapped in an OutputPort so several
 * readers can each get a handle. ApplyOutputUsages later extends the proportional items with
 * chained usages. The node mapping files its port PDOs and feedback counters here. DeactivateCAN
 * uses them to hold the ports at zero and wait for a FeedbackRunDown before calling
 * Module::DeactivateCAN, and ActivateCAN cancels that wait.
 */
#include "modules/OutputModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/PDO_MessageMapping.h"
#include "CoreData/CounterRunDown.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "kit/Log.h"
#include "modules/FeedbackRunDown.h"
#include "modules/OnOffOutputDatum.h"
#include "modules/OutputUsage.h"

namespace {

template <typename T>
std::shared_ptr<CoreData::Datum<T>> CommandItem(const std::string& name, bool local)
{
    // When local is set the item comes from the in-process registry; otherwise it is the item of
    // that name in the latest data-store factory.
    if (local)
        return CoreData::LocalFactory::GetDatum<T>(name, false);
    return CoreData::Factory::latest()->Get<T>(name);
}

} // namespace

OutputModule::OutputModule(unsigned int partNumber, unsigned int moduleNumber) : Module(partNumber, moduleNumber)
{
}

OutputModule::~OutputModule() = default;

void OutputModule::AddOutput(int port, const std::string& name, int usage, const std::string& commandName,
                             bool local)
{
    // The two usage maps share no key, so testing on/off first does not change which kind a usage
    // gets.
    if (IsOnOffUsage(usage)) {
        m_Ports[port] = OutputPort::Create(CoreData::OnOffOutputDatum::Create(CommandItem<bool>(commandName, local),
                                                                              usage, name));
        return;
    }
    if (!IsProportionalUsage(usage)) {
        kit::Log::Error("OutputModule::AddOutput - %s type unrecognized (%d)", name.c_str(), usage);
        return;
    }
    auto output = ProportionalOutputDatum::Create(CommandItem<int>(commandName, local), usage, name);
    // Joystick outputs get a port but stay out of m_ProportionalOutputs, so ApplyOutputUsages
    // never chains usages to them.
    if (usage != OutputUsage_Joystick)
        m_ProportionalOutputs[usage] = output;
    m_Ports[port] = OutputPort::Create(output);
}

std::shared_ptr<CoreData::Datum<int>> OutputModule::GetOutputDatum(int port)
{
    const auto found = m_Ports.find(port);
    if (found == m_Ports.end())
        return CoreData::DiscreteDatum<int>::Create();
    return OutputPort::NewHandle(found->second);
}

void OutputModule::ApplyOutputUsages(std::map<int, std::list<int>>& usages)
{
    // Each used entry is erased as the loop goes, leaving only the usages this module has no
    // proportional output for; erase returns the next iterator, which keeps the loop valid.
    for (auto entry = usages.begin(); entry != usages.end();) {
        const auto output = m_ProportionalOutputs.find(entry->first);
        if (output == m_ProportionalOutputs.end()) {
            ++entry;
            continue;
        }
        for (int chained : entry->second)
            output->second->AddUsage(chained);
        entry = usages.erase(entry);
    }
}

void OutputModule::AddPortMessage(const std::shared_ptr<PDO_MessageMapping>& pdo)
{
    m_PortMessages.push_back(pdo);
}

std::vector<CanMessage> OutputModule::PortsOffFrames() const
{
    std::vector<CanMessage> frames;
    // A PDO whose mapping has gone yields no frame; for the others only the identifier is set, and
    // the rest is whatever a default CanMessage holds.
    for (const auto& message : m_PortMessages)
        if (const auto pdo = message.lock()) {
            CanMessage frame;
            frame.m_Id = static_cast<std::uint32_t>(pdo->GetMessageId());
            frames.push_back(frame);
        }
    return frames;
}

void OutputModule::AddFeedbackCounter(const std::string& item)
{
    m_FeedbackCounters.push_back(item);
}

std::vector<std::string> OutputModule::CountersSending() const
{
    const auto mapping = GetBuiltMapping();
    // Counters are read only while their frames can arrive, so a missing, inactive or silent
    // mapping yields none, and DeactivateCAN then switches the node off at once.
    if (!mapping || !mapping->IsActive() || !mapping->IsCommunicating())
        return {};
    return m_FeedbackCounters;
}

bool OutputModule::RunningDown() const
{
    return m_RunDown && !m_RunDown->IsOver();
}

void OutputModule::DeactivateCAN()
{
    // A second call during a run-down does nothing, so the pending switch-off is neither
    // duplicated nor restarted.
    if (RunningDown())
        return;
    const std::vector<std::string> counters = CountersSending();
    if (counters.empty()) {
        Module::DeactivateCAN();
        return;
    }
    // Ports go to zero before the run-down starts. The callback switches the node off once
    // FeedbackRunDown reports; stood tells whether the counters stopped or the limit ran out.
    HoldPortsAtZero(true);
    m_RunDown = std::make_unique<FeedbackRunDown>(
        counters, CoreData::CounterRunDown::SwitchLimitMs, [this, node = GetBuiltMapping()->GetNodeId()](bool stood, int ms) {
            kit::Log::Notice("Module %u/%u (CAN Node ID %d) taken out of use: its ports at 0, its feedback read %s "
                             "(%d ms); the node is switched off",
                             GetPartNumber(), GetModuleNumber(), node,
                             stood ? "until the counters stood" : "up to the limit", ms);
            Module::DeactivateCAN();
        });
}

void OutputModule::ActivateCAN()
{
    // A run-down under way ends here: the node was never switched off.
    m_RunDown.reset();
    // The hold is released before Module::ActivateCAN, so the port frames carry the live values
    // once the node is back.
    HoldPortsAtZero(false);
    Module::ActivateCAN();
}

void OutputModule::HoldPortsAtZero(bool held)
{
    for (const auto& message : m_PortMessages) {
        const auto pdo = message.lock();
        if (!pdo)
            continue;
        pdo->HoldAtZero(held);
        // Setting the hold sends one zero frame at once; releasing it sends nothing, and the next
        // regular frame carries the values.
        if (held)
            pdo->m_Transmit(pdo->CreateMessage());
    }
}
