/*
 * Parses the "Logic" section into four lists of blocks and runs each build pass over them.
 * PopulateFromXML puts every child element into the first list whose kind takes it. ForEachBlock
 * then walks the And, Or, Not and Splitter lists in that fixed order. Every pass hands the blocks
 * an empty prefix and true, whatever prefix and flag it receives.
 */
#include "XML/Parsers/Logic/LogicXML.h"

#include "XML/Parsers/Attributes.h"
#include "XML/Parsers/Logic/AndXML.h"
#include "XML/Parsers/Logic/NotXML.h"
#include "XML/Parsers/Logic/OrXML.h"
#include "XML/Parsers/Logic/SplitterXML.h"
#include "kit/Log.h"

namespace XML {

LogicXML::LogicXML() : XMLContainer("Logic") {}

LogicXML::~LogicXML() = default;

namespace {

// The pass runs once per block, in list order, each time wrapped in that block's own Shielded
// call.
template <typename Block, typename Pass>
void Walk(const std::list<std::shared_ptr<Block>>& blocks, Pass& pass)
{
    for (const auto& block : blocks)
        block->Shielded([&] { pass(*block); });
}

} // namespace

bool LogicXML::PopulateFromXML(const xmlNode* node)
{
    bool result = true;
    ForEachChildElement(node, [&](const xmlNode* child) {
        // TakeInto short-circuits, so a child goes to the first kind that takes it; a child no
        // kind takes turns the result false, but later children are still read.
        if (TakeInto(m_Ands, child) || TakeInto(m_Nots, child) || TakeInto(m_Ors, child) || TakeInto(m_Splitters, child))
            return;
        kit::Log::Error("LogicXML: Unknown Type in XML File: %s:LINE %i", NameOf(child), LineOf(child));
        result = false;
    });
    return result;
}

template <typename Pass>
void LogicXML::ForEachBlock(Pass&& pass)
{
    Walk(m_Ands, pass);
    Walk(m_Ors, pass);
    Walk(m_Nots, pass);
    Walk(m_Splitters, pass);
}

void LogicXML::Build(SystemBehaviorList* behaviours, SystemModuleList* modules)
{
    ForEachBlock([&](LogicBlockXML& block) {
        // Both steps run on one block before the next block starts.
        block.BuildModules(modules, "", true);
        block.BuildBehaviors(behaviours);
    });
}

void LogicXML::BuildModules(SystemModuleList* modules, std::string, bool)
{
    ForEachBlock([&](LogicBlockXML& block) { block.BuildModules(modules, "", true); });
}

void LogicXML::UpdateBehaviors(SystemBehaviorList* behaviours, std::string, bool)
{
    ForEachBlock([&](LogicBlockXML& block) { block.UpdateBehaviors(behaviours, "", true); });
}

} // namespace XML
