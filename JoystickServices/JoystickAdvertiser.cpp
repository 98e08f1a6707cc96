/*
 * Mirrors the adjustable interlock times of the TZLR joysticks between local per-joystick items
 * and one shared list item. The constructor binds one time item per adjustable joystick, then
 * applies whatever list the item already holds, and publishes the current times. Only after that
 * does it start listening, so its own first publish is not handled as an edit from the display.
 * Each later change of the list writes the times that differ, sets the winking flags and resets
 * each affected module once.
 */
#include "JoystickServices/JoystickAdvertiser.h"

#include "JoystickServices/ResetJoystickModule.h"
#include "behaviours/joysticks/JoystickItemNames.h"
#include "modules/JoystickModule.h"

#include "CoreData/Factory.h"
#include "CoreData/JoystickInfoSerializationDatum.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {

const char* const InterlockTimeSuffix = "InterlockTime";

} // namespace

JoystickAdvertiser::JoystickAdvertiser(const std::list<std::shared_ptr<JoystickModule>>& modules,
                                       const std::string& listItemName, CANOpenNetwork network)
    : m_List(CoreData::Factory::latest()->Get<std::vector<JoystickInterlockInfo>>(listItemName)),
      m_Modules(modules),
      m_Network(std::move(network))
{
    // Binding has to come first: the lookup in OnInterlockListChanged finds only joysticks bound
    // here, and publishing reads each bound item.
    MakeJoystickInterlockInfos(*this, true);
    OnInterlockListChanged();
    Publish();
    m_List->changed = [this](CoreData::Datum<std::vector<JoystickInterlockInfo>>&, const std::vector<JoystickInterlockInfo>&) {
        OnInterlockListChanged();
    };
}

std::string JoystickAdvertiser::MakeItemName(int first, int second, const std::string& suffix)
{
    // For example, module 2, joystick 3 and "InterlockTime" give "2_3_InterlockTime".
    return std::to_string(first) + "_" + std::to_string(second) + "_" + suffix;
}

void JoystickAdvertiser::Publish()
{
    m_List->Write(MakeJoystickInterlockInfos(*this, false));
}

void JoystickAdvertiser::OnInterlockListChanged()
{
    const std::vector<JoystickInterlockInfo> entries = m_List->Read();
    std::vector<unsigned> changedModules;
    if (entries.empty()) {
        for (auto& time : m_InterlockTimes)
            time.second->Write(0);
        Publish();
    } else {
        bool publish = false;
        for (const JoystickInterlockInfo& entry : entries) {
            // With no bound joysticks nothing can be compared, so any non-empty list is answered
            // with a publish.
            if (m_InterlockTimes.empty())
                publish = true;
            const auto time = m_InterlockTimes.find(MakeItemName(entry.ModuleNumber, entry.JoystickNumber, InterlockTimeSuffix));
            // An entry for a joystick not bound here sets no time and triggers no reset, but it
            // still drives its winking flag below.
            if (time != m_InterlockTimes.end() && time->second->Read() != entry.InterlockTime) {
                time->second->Write(entry.InterlockTime);
                changedModules.push_back(entry.ModuleNumber);
                publish = true;
            }
            // Each listed joystick winks while its entry's reserved byte is non-zero and stops
            // winking when that byte is zero.
            CoreData::LocalFactory::GetDatum<bool>(JoystickWinkingDatumName(entry.ModuleNumber, entry.JoystickNumber), false)
                ->Write(entry.Reserved != 0);
        }
        if (publish)
            Publish();
    }
    // A module with several changed joysticks is reset only once: changes on joysticks 1 and 3 of
    // module 2 give {2, 2}, which becomes {2}.
    std::sort(changedModules.begin(), changedModules.end());
    changedModules.erase(std::unique(changedModules.begin(), changedModules.end()), changedModules.end());
    for (unsigned module : changedModules)
        ResetJoystickModule(m_Network, JoystickModule::TZLRPartNumber, module);
}

std::vector<JoystickInterlockInfo> MakeJoystickInterlockInfos(JoystickAdvertiser& advertiser, bool create)
{
    std::vector<JoystickInterlockInfo> entries;
    for (const auto& module : advertiser.m_Modules) {
        if (module->GetPartNumber() != JoystickModule::TZLRPartNumber)
            continue;
        // A joystick is adjustable when it has a primary or secondary axis and also an interlock:
        // axes 0b00101 with interlock 0b00111 leave 0b00101, which is joysticks 1 and 3.
        const std::uint8_t axes = module->GetPrimaryAxisMask() | module->GetSecondaryAxisMask();
        const std::uint8_t adjustable = axes & module->GetInterlockMask();
        for (const JoystickId& id : module->GetJoystickIds()) {
            if (!(adjustable & (1u << (id.joystickNumber - 1))))
                continue;
            const std::string name = JoystickAdvertiser::MakeItemName(id.moduleNumber, id.joystickNumber, InterlockTimeSuffix);
            if (create) {
                advertiser.m_InterlockTimes[name] = CoreData::WriteCachedDatum<int>::GetLocal(name);
                continue;
            }
            JoystickInterlockInfo entry;
            entry.JoystickNumber = static_cast<unsigned char>(id.joystickNumber);
            entry.ModuleNumber = static_cast<unsigned char>(id.moduleNumber);
            // Only the low byte of the time fits in the entry, so a time of 300 is published as
            // 44.
            entry.InterlockTime = static_cast<unsigned char>(advertiser.m_InterlockTimes.at(name)->Read() & 0xFF);
            entries.push_back(entry);
        }
    }
    return entries;
}
