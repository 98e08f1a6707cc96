/*
 * Reads the hardware-configuration XML file with libxml2 and hands its sections to a fixed set of
 * section containers, which build modules and behaviours from them. The constructor registers the
 * usage and input kinds, creates the containers and gives them all one shared read-only
 * ParseContext. ParseFile clears the display lists, reads and checks the document, lets each
 * element under the root populate every container that matches it, and frees the document. It then
 * runs a build pass followed by a behaviour-update pass over all containers.
 */
#include "XML/ConfigParser.h"

#include "CoreData/FatalError.h"
#include "XML/Parsers/ConfigInfoXML.h"
#include "XML/Parsers/Implements/ImplementsXML.h"
#include "XML/Parsers/J1939XML.h"
#include "XML/Parsers/Logic/LogicXML.h"
#include "XML/Parsers/LogicUsageKinds.h"
#include "XML/Parsers/Modules/Joystick/Inputs/JoystickInputKinds.h"
#include "XML/Parsers/Modules/ModulesXML.h"
#include "XML/Parsers/Spreader/SpreaderXML.h"
#include "XML/XmlDocument.h"
#include "behaviours/RunList.h"
#include "kit/Log.h"

#include <libxml/parser.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

const char* const ParseFailure = "XML: Failed to Parse XML Config File";

// The display's lists of what the passes build; each starts empty at every parse.
const std::vector<std::string> DisplayLists = {"MomentarySwitches", "FloatNames", "PressureNames", "AutoRecallInputs"};

// The fatal report of a file that is not read, with why it is not.
void ReportUnread(const std::string& why)
{
    ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__, std::string(ParseFailure) + " -- " + why);
}

// Frees what libxml2 keeps between parses once the document is gone, however the
// parse ends.
struct LibraryCleanup {
    LibraryCleanup() = default;
    LibraryCleanup(const LibraryCleanup&) = delete;
    LibraryCleanup& operator=(const LibraryCleanup&) = delete;
    ~LibraryCleanup() { xmlCleanupParser(); }
};

} // namespace

bool ConfigFileExists(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return true;
    // errno is copied at once because the logging and reporting below may change it.
    const int error = errno;
    // A missing file, or a path component that is not a directory, counts as absence rather than
    // an error; any other failure, such as a refused permission, is logged and reported as fatal.
    if (error == ENOENT || error == ENOTDIR)
        return false;
    const std::string why = "cannot access " + path + ": " + std::strerror(error);
    kit::Log::Error("XML: %s", why.c_str());
    ReportUnread(why);
    return false;
}

namespace XML {

ConfigParser::ConfigParser(ParseContext services)
{
    RegisterLogicUsageKinds();
    RegisterJoystickInputKinds();
    m_Containers.push_back(std::make_shared<ConfigInfoXML>());
    m_Containers.push_back(std::make_shared<ImplementsXML>());
    m_Containers.push_back(std::make_shared<ModulesXML>());
    m_Containers.push_back(std::make_shared<LogicXML>());
    m_Containers.push_back(std::make_shared<SpreaderXML>());
    m_Containers.push_back(std::make_shared<J1939XML>());
    const auto context = std::make_shared<const ParseContext>(std::move(services));
    for (const auto& container : m_Containers)
        container->SetContext(context);
}

ConfigParser::~ConfigParser() = default;

bool ConfigParser::ParseFile(const std::string& path, std::shared_ptr<SystemModuleList> modules,
                             std::shared_ptr<SystemBehaviorList> behaviours)
{
    // What an earlier configuration listed for the display is not this one's.
    RunList::StartNewRun(DisplayLists);
    bool populated = false;
    {
        // Declared before the document so that it is destroyed after it: at the end of this block,
        // including on the early returns, the document is freed first and only then is libxml2's
        // global state cleaned up.
        LibraryCleanup cleanup;
        std::string why;
        const std::unique_ptr<XmlDocument> document = XmlDocument::ReadFile(path, &why);
        if (!document) {
            ReportUnread(why);
            return false;
        }
        const xmlNode* root = document->Root();
        if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "HardwareConfig") != 0) {
            ReportFatalError(__FILE__, __LINE__, __PRETTY_FUNCTION__,
                             "XML: Invalid XML File Structure Detected" +
                                 XMLParser::Location(root ? reinterpret_cast<const char*>(root->name) : "",
                                                     std::string(), root ? xmlGetLineNo(root) : 0));
            return false;
        }
        populated = PopulateContainers(root);
    }
    // The parsers keep copies of what they read; no node is used from here on.

    kit::Log::Debug("Parse Complete --- Building Behaviors");
    // Every container builds before any container updates. Both passes also run when population
    // reported a fault, so a faulty file still yields whatever its sections built.
    for (const auto& container : m_Containers)
        container->Shielded([&] { container->Build(behaviours.get(), modules.get()); });

    kit::Log::Debug("Updating Behaviors");
    for (const auto& container : m_Containers)
        container->Shielded([&] { container->UpdateBehaviors(behaviours.get(), "", true); });

    return populated;
}

bool ConfigParser::PopulateContainers(const xmlNode* root)
{
    bool result = true;
    // Only element children of the root are sections; text, comments and processing instructions
    // between them are skipped.
    for (const xmlNode* node = root->children; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        bool matched = false;
        // Each element is offered to every container, so an element that several containers match
        // populates each of them. A failed population only makes the result false; the remaining
        // containers and elements are still processed.
        for (const auto& container : m_Containers) {
            if (!container->Matches(node))
                continue;
            matched = true;
            if (!container->Populate(node))
                result = false;
        }
        // An unknown section is only logged: it is not reported as fatal and does not make the
        // result false.
        if (!matched)
            kit::Log::Error("XML: Unknown Type in XML File: %s:LINE %i", reinterpret_cast<const char*>(node->name),
                            static_cast<int>(xmlGetLineNo(node)));
    }
    return result;
}

} // namespace XML
