#pragma once

#include "app/DeviceManager.h"
#include "app/ModuleItems.h"
#include "behaviours/AutoRecall.h"
#include "behaviours/Float.h"
#include "behaviours/SystemBehaviorList.h"
#include "behaviours/TimedBehaviorUpdater.h"
#include "Control/supervision/ImplementSupervisor.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/RegisteredDeviceList.h"
#include "CoreData/TimerFactory.h"
#include "modules/SystemModuleList.h"
#include "support/TempDir.h"
#include "support/VirtualClock.h"
#include "XML/ConfigParser.h"
#include "XML/ParseContext.h"
#include "XML/XML_ItemValidator.h"
#include "XmlTestBench.h"

#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <typeinfo>
#include <vector>

namespace coredata::test {

// The text of a sample configuration of XML/samples.
inline std::string SampleFile(const std::string& name)
{
    std::ifstream in(std::string(COREDATA_SOURCE_DIR) + "/XML/samples/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads a configuration file as the control program's start-up does, on the store of a
// fresh start (the catalogue and the module items): the registries of the adjustable
// times and the implement supervisor are handed to the reader, the validator holds the
// output lists while the file is read, and after the parse the behaviour list and then
// the module list are walked with the validator, which then reconciles the lists.
class StartupReadBench : public XmlTestBench {
protected:
    StartupReadBench()
    {
        factory.SeedExternalItems();
        DeclareModuleItems();
        // Declared by the vehicle-bus reader, which the start-up makes before the file is read.
        factory.Declare<bool>("J1939_ReverseActive", false);
        devices = std::make_shared<DeviceManager>(factory.Get<CoreData::RegisteredDeviceList>("Devices"),
                                                  CoreData::TimerFactory::Make(100, true));
    }

    ~StartupReadBench() override { Release(); }


    struct Outcome {
        bool parsed = false;
        // What escaped the parse or the walk ("" when nothing did): the exception's type
        // and text.
        std::string escaped;
    };

    // Writes the text as the configuration file and reads it; the lists and objects of
    // the read stay until the next read.
    Outcome Read(const std::string& text)
    {
        Release();
        services = XML::ParseContext{std::make_shared<ImplementSupervisor>(devices),
                                     std::make_shared<TimedBehaviorUpdater<AutoRecall>>(),
                                     std::make_shared<TimedBehaviorUpdater<Float>>()};
        factory.Get<bool>("FatalSystemError")->Write(false);
        log.Clear();
        WriteFile(configFile, text);

        Outcome outcome;
        try {
            validator = std::make_shared<XML_ItemValidator>();
            modules = std::make_shared<SystemModuleList>();
            behaviours = std::make_shared<SystemBehaviorList>();
            {
                XML::ConfigParser parser(services);
                outcome.parsed = parser.ParseFile(configFile, modules, behaviours);
            }
            behaviours->Accept(*validator);
            modules->Accept(*validator);
            validator->ReconcileOutputLists();
            validator->UpdateLinearSensorLists();
        } catch (const std::exception& e) {
            outcome.escaped = std::string(typeid(e).name()) + ": " + e.what();
        } catch (...) {
            outcome.escaped = "an exception of an unknown type";
        }
        return outcome;
    }

    // The fatal messages that do not end by naming where their cause stands: the
    // element (with the attribute where there is one) and its line, or the file and its
    // line, or the file alone for one that could not be opened or is too large.
    std::vector<std::string> FatalMessagesWithoutTheirPlace() const
    {
        static const std::regex placed(
            R"(.* \(element [^()]+(, attribute [^()]+)?, line [0-9]+\)$)"
            R"(|XML: Failed to Parse XML Config File -- .*)");
        std::vector<std::string> unplaced;
        for (const auto& message : FatalMessages())
            if (!std::regex_match(message, placed))
                unplaced.push_back(message);
        return unplaced;
    }

    // The fatal reports made by catching an exception that escaped an element's work (the
    // parser framework's last guard): each is a fault that the element's own code missed.
    std::vector<std::string> CaughtEscapes() const
    {
        std::vector<std::string> caught;
        const auto lines = Criticals();
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].find("XMLParser::Shielded") != std::string::npos)
                caught.push_back(lines[i + 1]);
        return caught;
    }

    void Release()
    {
        behaviours.reset();
        modules.reset();
        validator.reset();
        services = XML::ParseContext();
    }

    VirtualClock clock;
    TempDir dir;
    const std::string configFile = dir.File("8350_Config.xml");
    std::shared_ptr<DeviceManager> devices;
    XML::ParseContext services;
    std::shared_ptr<XML_ItemValidator> validator;
    std::shared_ptr<SystemModuleList> modules;
    std::shared_ptr<SystemBehaviorList> behaviours;
};

} // namespace coredata::test
