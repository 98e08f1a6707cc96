/*
 * Builds chains that copy one output kind's duty into another kind's chain input. Both item names
 * come from the ChainStems table, looked up by output code; an unknown code is logged and replaced
 * by an unnamed datum.
 */
#include "behaviours/SpreaderOutputChain.h"

#include "behaviours/BehaviorVisitor.h"
#include "behaviours/ChainStems.h"
#include "CoreData/DiscreteDatum.h"
#include "kit/Log.h"

namespace {

std::shared_ptr<CoreData::WriteCachedDatum<int>> MakeChainInput(int type, const std::string& where)
{
    // A known code names the local "<stem>ChainIn" item. An unknown one is logged with where
    // appended and gets an unnamed discrete datum, so the chain's writes reach no named item.
    auto stem = ChainStems().find(type);
    if (stem != ChainStems().end())
        return CoreData::WriteCachedDatum<int>::GetLocal(stem->second + "ChainIn");
    kit::Log::Error("SpreaderOutputChain - Invalid output type: %d%s", type, where.c_str());
    return CoreData::WriteCachedDatum<int>::CreateDiscrete();
}

std::shared_ptr<CoreData::Datum<int>> MakeDuty(int type, const std::string& where)
{
    // An unknown input code yields a fresh discrete datum that nothing else writes, so the chain
    // never fires.
    auto stem = ChainStems().find(type);
    if (stem != ChainStems().end())
        return CoreData::LocalFactory::GetDatum<int>(stem->second + "OutputDC", false);
    kit::Log::Error("SpreaderOutputChain - Invalid input type: %d%s", type, where.c_str());
    return CoreData::DiscreteDatum<int>::Create();
}

} // namespace

// Delegates so the duty datum is made once and handed to the constructor that binds it.
SpreaderOutputChain::SpreaderOutputChain(int inputType, int outputType, const std::string& where)
    : SpreaderOutputChain(inputType, outputType, MakeDuty(inputType, where), where)
{
}

SpreaderOutputChain::SpreaderOutputChain(int inputType, int outputType, std::shared_ptr<CoreData::Datum<int>> duty,
                                         const std::string& where)
    : m_Forward(MakeChainInput(outputType, where)), m_InputType(inputType), m_OutputType(outputType)
{
    // Binding comes last, after m_Forward already holds its target item.
    m_Forward.Bind(std::move(duty), false);
}

void SpreaderOutputChain::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSpreaderOutputChain(*this);
}
