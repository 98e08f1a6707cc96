#pragma once

#include "app/ModuleItems.h"
#include "behaviours/BehaviorVisitor.h"
#include "behaviours/HeaderBar.h"
#include "behaviours/SpreaderOutputChain.h"
#include "behaviours/SystemBehaviorList.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/ProportionalOutputMap.h"
#include "CoreData/StringsFor.h"
#include "modules/OutputModule.h"
#include "modules/SystemModuleList.h"
#include "support/VirtualClock.h"
#include "XML/ParseContext.h"
#include "XML/XML_ItemValidator.h"
#include "XmlTestBench.h"

#include <memory>
#include <string>
#include <vector>

namespace coredata::test {

// A behaviour and a module list over the in-process store seeded with the catalogue,
// for reading one section of a configuration and running its passes as the reader does,
// with the validator holding the configured output lists. The section parsers get the
// services of services (none unless a test puts them there).
class BuildBench : public XmlTestBench {
protected:
    BuildBench()
    {
        factory.SeedExternalItems();
        DeclareModuleItems();
        behaviours = std::make_shared<SystemBehaviorList>();
        modules = std::make_shared<SystemModuleList>();
    }

    // Reads the text (one section element) into a new section parser; false when the
    // text is not well-formed.
    template <typename Section>
    std::shared_ptr<Section> Parse(const std::string& text, bool* result = nullptr)
    {
        auto document = Document(text);
        if (!document)
            return nullptr;
        auto section = std::make_shared<Section>();
        section->SetContext(std::make_shared<const XML::ParseContext>(services));
        const bool populated = section->Populate(document->Root());
        if (result)
            *result = populated;
        return section;
    }

    // Parses, then runs the build and the link pass as the reader does.
    template <typename Section>
    std::shared_ptr<Section> Read(const std::string& text, bool* result = nullptr)
    {
        auto section = Parse<Section>(text, result);
        if (section) {
            section->Build(behaviours.get(), modules.get());
            section->UpdateBehaviors(behaviours.get(), "", true);
        }
        return section;
    }

    std::shared_ptr<OutputModule> ValveModule(unsigned int part, unsigned int number)
    {
        for (const auto& module : modules->Modules())
            if (module->GetPartNumber() == part && module->GetModuleNumber() == number)
                return std::dynamic_pointer_cast<OutputModule>(module);
        return nullptr;
    }

    // The port's value after the command item was written with value.
    template <typename T>
    int PortAfter(unsigned int part, unsigned int number, int port, const std::string& item, bool local, const T& value)
    {
        auto module = ValveModule(part, number);
        if (!module) {
            ADD_FAILURE() << "no module " << part << "/" << number;
            return -1;
        }
        auto output = module->GetOutputDatum(port);
        if (local)
            CoreData::LocalFactory::GetDatum<T>(item, false)->Write(value);
        else
            factory.Get<T>(item)->Write(value);
        return output->Read();
    }

    // The names of the in-process list "<kind>ValidOutputs".
    std::vector<std::string> ValidOutputs(int outputType)
    {
        std::vector<std::string> names;
        const auto list =
            CoreData::LocalFactory::GetDatum<CoreData::ProportionalOutputMap>(
                StringsFor<OutputType>::Get(outputType) + "ValidOutputs", false)
                ->Read();
        for (const auto& entry : list)
            names.push_back(entry.first);
        return names;
    }

    VirtualClock clock;
    XML::ParseContext services;
    // Holds the in-process valid-output lists while the sections register their outputs,
    // as the start-up's validator does.
    XML_ItemValidator lists;
    std::shared_ptr<SystemBehaviorList> behaviours;
    std::shared_ptr<SystemModuleList> modules;
};

// The header bars and output chains of a behaviour list, in list order: "HeaderBar <n>"
// and "Chain <in>-><out>".
class BehaviourRecorder : public BehaviorVisitor {
public:
    static std::vector<std::string> Of(SystemBehaviorList& list)
    {
        BehaviourRecorder recorder;
        list.Accept(recorder);
        return recorder.m_Seen;
    }

    void VisitHeaderBar(HeaderBar& bar) override
    {
        for (unsigned int n = 0; n < 256; ++n)
            if (bar.HasNumber(n))
                m_Seen.push_back("HeaderBar " + std::to_string(n));
    }
    void VisitSpreaderOutputChain(SpreaderOutputChain& chain) override
    {
        m_Seen.push_back("Chain " + std::to_string(chain.GetInputType()) + "->" + std::to_string(chain.GetOutputType()));
    }

private:
    std::vector<std::string> m_Seen;
};

} // namespace coredata::test
