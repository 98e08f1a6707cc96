#pragma once

#include "XmlTestBench.h"
#include "support/VirtualClock.h"
#include "app/ModuleItems.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/RunList.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "CoreData/LocalFactory.h"
#include "XML/ParseContext.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputKinds.h"
#include "modules/OutputModule.h"
#include "modules/SystemModuleList.h"

#include <memory>
#include <string>
#include <utility>

namespace coredata::test {

// The store of a fresh start (catalogue and module items), the registries of the
// adjustable times (handed to every parser read), a module and a behaviour list, on the
// virtual clock; parsers read from text.
class BehaviourPassBench : public XmlTestBench {
protected:
    BehaviourPassBench()
    {
        CoreData::LocalFactory::ResetAll();
        factory.SeedExternalItems();
        DeclareModuleItems();
        XML::RegisterJoystickInputKinds();
        RunList::StartNewRun();
        NewRegistries();
        modules = std::make_unique<SystemModuleList>();
        behaviours = std::make_unique<SystemBehaviorList>();
    }

    ~BehaviourPassBench() override
    {
        behaviours.reset();
        services.reset();
    }

    // Empty registries of the adjustable times, for the parsers read from now on.
    void NewRegistries()
    {
        auto made = std::make_shared<XML::ParseContext>();
        made->autoRecalls = std::make_shared<TimedBehaviorUpdater<AutoRecall>>();
        made->floats = std::make_shared<TimedBehaviorUpdater<Float>>();
        services = std::move(made);
    }

    // Populates a parser of type P with the first element of text named element.
    template <typename P>
    std::shared_ptr<P> Read(const std::string& text, const std::string& element)
    {
        auto document = Document(text);
        auto parser = std::make_shared<P>();
        parser->SetContext(services);
        if (document)
            populated = parser->Populate(Find(document->Root(), element));
        return parser;
    }

    std::string Text(const std::string& name) { return factory.Get<std::string>(name)->Read(); }
    bool Bool(const std::string& name) { return factory.Get<bool>(name)->Read(); }
    bool Floats(const std::string& name) const { return services->floats->Contains(name); }
    bool Recalls(const std::string& name) const { return services->autoRecalls->Contains(name); }

    // The value of port of valve module (part, 1) after the item was written.
    template <typename T>
    int PortAfter(unsigned part, int port, const std::string& item, T value)
    {
        OutputModule* module = nullptr;
        for (const auto& candidate : modules->Modules())
            if (candidate->GetPartNumber() == part && candidate->GetModuleNumber() == 1)
                module = dynamic_cast<OutputModule*>(candidate.get());
        if (!module)
            return -1;
        auto handle = module->GetOutputDatum(port);
        CoreData::LocalFactory::GetDatum<T>(item, false)->Write(value);
        return handle->Read();
    }
    // True when the port is on with the in-process bool item and off without it.
    bool FollowsSwitch(unsigned part, int port, const std::string& item)
    {
        return PortAfter<bool>(part, port, item, true) > 0 && PortAfter<bool>(part, port, item, false) == 0;
    }
    bool FollowsValue(unsigned part, int port, const std::string& item)
    {
        return PortAfter<int>(part, port, item, 100) > 0 && PortAfter<int>(part, port, item, 0) == 0;
    }

    static constexpr unsigned TenPort = 3306417;
    static constexpr unsigned TwentyPort = 57203;

    VirtualClock clock;
    std::shared_ptr<const XML::ParseContext> services;
    std::unique_ptr<SystemModuleList> modules;
    std::unique_ptr<SystemBehaviorList> behaviours;
    bool populated = false;
};

} // namespace coredata::test
