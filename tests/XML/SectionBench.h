#pragma once

#include "CoreData/LocalFactory.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/RegisteredDevices/GenericDevice.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/LogicUsageKinds.h"
#include "XML/SingleXMLParser.h"
#include "XML/XMLContainer.h"
#include "XmlTestBench.h"
#include "app/ModuleItems.h"
#include "behaviours/And.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/Not.h"
#include "behaviours/Or.h"
#include "behaviours/Splitter.h"
#include "behaviours/SystemBehaviorList.h"
#include "modules/HubModule.h"
#include "modules/OutputModule.h"
#include "modules/SystemModuleList.h"
#include "support/VirtualClock.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coredata::test {

// The display's record of module 1 of the part at the node, firmware 20.
inline CoreData::RegisteredDevice RegisteredModule(unsigned part, unsigned node)
{
    CoreData::RegisteredDevice record;
    record.PartNumber = part;
    record.ModuleNumber = 1;
    record.NodeID = node;
    record.SerialNumber = 1000 + node;
    CoreData::GenericDevice device(record);
    device.SetFirmwareVersion(20);
    return device.GetRegisteredDevice();
}

// Lists the gates of a behaviour list in list order by their output names.
class GateNames : public BehaviorVisitor {
public:
    void VisitAnd(And& gate) override { Add("XML_AND", gate); }
    void VisitOr(Or& gate) override { Add("XML_OR", gate); }
    void VisitNot(Not& gate) override { Add("XML_NOT", gate); }
    void VisitSplitter(Splitter& gate) override { Add("XML_SPLITTER", gate); }

    std::vector<std::string> names;

private:
    void Add(const std::string& stem, const LogicGate& gate)
    {
        for (unsigned int number = 0; number < 256; ++number)
            if (gate.HasNumber(number))
                names.push_back(stem + std::to_string(number));
    }
};

// A usage element that records what it is given: "<element> modules|behaviours|link
// <name> local|store".
class RecordingUsage : public SingleXMLParser {
public:
    RecordingUsage(const std::string& element, std::vector<std::string>& events) : SingleXMLParser(element), m_Events(events)
    {
    }

    bool PopulateFromXML(const xmlNode*) override { return true; }
    void BuildModules(SystemModuleList*, std::string prefix, bool local) override { Record("modules", prefix, local); }
    void BuildBehaviors(SystemBehaviorList*) override { m_Events.push_back(GetName() + " behaviours"); }
    void UpdateBehaviors(SystemBehaviorList*, std::string prefix, bool local) override { Record("link", prefix, local); }

private:
    void Record(const char* pass, const std::string& name, bool local)
    {
        m_Events.push_back(GetName() + " " + pass + " " + name + (local ? " local" : " store"));
    }

    std::vector<std::string>& m_Events;
};

// The configuration reader's world in one process: the store seeded as the start-up
// leaves it before the parse, the module and behaviour lists, the log, the logic
// inputs and hub outputs registered as generic inputs.
class SectionBench : public XmlTestBench {
protected:
    SectionBench()
    {
        factory.SeedExternalItems();
        DeclareModuleItems();
        // Declared by the J1939 frame decoder when the program starts.
        factory.Declare<bool>("J1939_ReverseActive", false);
        XML::RegisterLogicUsageKinds();
        Reset();
    }

    ~SectionBench() override
    {
        for (auto& [kind, maker] : m_Replaced)
            XML::GenericInputUsageXML::RegisterKind(kind, maker);
    }

    // Fresh lists, as at a new start; the in-process items of the old ones go with them.
    void Reset()
    {
        behaviours.reset();
        modules.reset();
        m_Held.clear();
        // An in-process list lives while a handle of it does, as the display's keeper holds it.
        m_SwitchOutputs = CoreData::LocalFactory::GetDatum<CoreData::ProportionalOutputMap>("SwitchValidOutputs", false);
        m_SwitchOutputs->Write({});
        modules = std::make_shared<SystemModuleList>();
        behaviours = std::make_shared<SystemBehaviorList>();
        events.clear();
        log.Clear();
    }

    // Until the end of the test the generic input element of the name records into events.
    void Record(const std::string& kind)
    {
        auto replaced = XML::GenericInputUsageXML::RegisterKind(kind, [this, kind] {
            return std::make_shared<RecordingUsage>(kind, events);
        });
        m_Replaced.emplace(kind, replaced);
    }

    // Reads each text and gives its root to its section, then runs the build passes of
    // the sections in turn and their link passes, as the reader does. False when a
    // populate was.
    bool Run(const std::vector<std::pair<XMLContainer*, std::string>>& sections)
    {
        bool result = true;
        for (const auto& [section, text] : sections) {
            auto document = Document(text);
            if (!document)
                return false;
            if (!section->Matches(document->Root()) || !section->Populate(document->Root()))
                result = false;
        }
        for (const auto& entry : sections)
            entry.first->Build(behaviours.get(), modules.get());
        for (const auto& entry : sections)
            entry.first->UpdateBehaviors(behaviours.get(), "", true);
        return result;
    }

    bool Run(XMLContainer& section, const std::string& text) { return Run({{&section, text}}); }

    std::vector<std::string> Gates()
    {
        GateNames gates;
        behaviours->Accept(gates);
        return gates.names;
    }

    // The names of the outputs registered as switch outputs (usage 17), in name order.
    std::vector<std::string> SwitchOutputs()
    {
        std::vector<std::string> names;
        for (const auto& [name, info] : m_SwitchOutputs->Read())
            names.push_back(name);
        return names;
    }

    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> Local(const std::string& name)
    {
        auto item = CoreData::LocalFactory::GetDatum<T>(name, false);
        m_Held.push_back(item);
        return item;
    }

    // Put before a root element of the name: "&n;" in an attribute is then an entity
    // reference, whose value cannot be read as text.
    static std::string Unreadable(const std::string& root) { return "<!DOCTYPE " + root + " [<!ENTITY n \"1\">]>"; }
    static bool EndsWith(const std::string& text, const std::string& end)
    {
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    VirtualClock clock;
    std::shared_ptr<SystemModuleList> modules;
    std::shared_ptr<SystemBehaviorList> behaviours;
    std::vector<std::string> events;

private:
    std::map<std::string, XML::GenericInputUsageXML::Maker> m_Replaced;
    std::vector<std::shared_ptr<void>> m_Held;
    std::shared_ptr<CoreData::Datum<CoreData::ProportionalOutputMap>> m_SwitchOutputs;
};

} // namespace coredata::test
