#pragma once

#include "XML/ParseContext.h"
#include "XML/XMLContainer.h"

#include <list>
#include <memory>
#include <string>

class SystemModuleList;
class SystemBehaviorList;

// True when something is at the path of the hardware-configuration file (links
// followed). When the path cannot be looked at for another reason than that nothing is
// there, that is logged and reported like a file that fails to parse, and the result
// is false.
bool ConfigFileExists(const std::string& path);

namespace XML {

// Reads the hardware-configuration file once and builds what it describes. It owns one
// parser per section, in the order ConfigInfo, Implements, Modules, Logic, Spreader,
// Truck, which is the order of every pass. Use one parser for one file only.
class ConfigParser {
public:
    // The sections hand the services down to every element they read (see
    // ParseContext).
    explicit ConfigParser(ParseContext services);
    ~ConfigParser();
    ConfigParser(const ConfigParser&) = delete;
    ConfigParser& operator=(const ConfigParser&) = delete;

    // Empties the display's lists of what the passes build ("MomentarySwitches",
    // "FloatNames", "PressureNames", "AutoRecallInputs"), reads the file at the path,
    // gives every section element to its section parser, then runs the
    // module and behaviour-creation passes section by section and the link pass over
    // all sections. A file that cannot be read, is refused (XmlDocument), is not
    // well-formed or has another root than "HardwareConfig" is reported as a fatal
    // error naming why and where, and nothing is built from it. False then, or when a
    // section reported a fault; the passes run all the same in that case.
    bool ParseFile(const std::string& path, std::shared_ptr<SystemModuleList> modules,
                   std::shared_ptr<SystemBehaviorList> behaviours);

    const std::list<std::shared_ptr<XMLContainer>>& GetContainers() const { return m_Containers; }

private:
    bool PopulateContainers(const xmlNode* root);

    std::list<std::shared_ptr<XMLContainer>> m_Containers;
};

} // namespace XML
