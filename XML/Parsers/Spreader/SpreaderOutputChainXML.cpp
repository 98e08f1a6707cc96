#include "XML/Parsers/Spreader/SpreaderOutputChainXML.h"

#include "behaviours/SpreaderOutputChain.h"
#include "behaviours/SystemBehaviorList.h"
#include "XML/ConfigNameTables.h"
#include "XML/Parsers/ElementReading.h"
#include "kit/Log.h"
#include "modules/OutputUsage.h"

#include <memory>
#include <string>

namespace XML {

bool SpreaderOutputChainXML::PopulateFromXML(const xmlNode* node)
{
    return ReadEachText(node, "Type", [this](const std::string& text) {
        m_Usage = OutputUsageFromName(text);
        if (m_Usage != 0)
            return true;
        kit::Log::Error("SpreaderOutputChainXML::PopulateFromXML - Unknown type: %s  LINE: %ld", text.c_str(), GetLine());
        return false;
    });
}

void SpreaderOutputChainXML::BuildChain(SystemBehaviorList* behaviours, int inputUsage)
{
    // The valve modules hand the usages of a chain to the proportional output at its
    // end, which takes only usages that have proportional output kinds.
    if (!IsProportionalUsage(inputUsage) || !IsProportionalUsage(m_Usage)) {
        kit::Log::Error("SpreaderOutputChain - Chain from usage %d to usage %d dropped: no proportional output  LINE: %ld",
                        inputUsage, m_Usage, GetLine());
        return;
    }
    behaviours->Add(std::make_shared<SpreaderOutputChain>(inputUsage, m_Usage, "  LINE: " + std::to_string(GetLine())));
}

} // namespace XML
