/*
 * Builds the material-flow feedback behaviours. Each one forwards its configured timestamped count
 * to the in-process counts item of its kind. A second forwarded input carries the module's
 * start-up count to FeedbackStartUpsName of that item.
 */
#include "behaviours/SpreaderFeedback.h"

#include "behaviours/BehaviorVisitor.h"
#include "CoreData/FeedbackStartUps.h"

SpreaderFeedback::SpreaderFeedback(const std::string& key, const std::string& itemName)
    : KeyedForwarder<CoreData::Timestamped<int>>(key, CoreData::WriteCachedDatum<CoreData::Timestamped<int>>::GetLocal(itemName)),
      m_StartUps(CoreData::WriteCachedDatum<int>::GetLocal(CoreData::FeedbackStartUpsName(itemName)))
{
    // Until a local input is set, the start-up forward reads a fresh discrete datum made here
    // rather than any named item.
    m_StartUps.Bind(CoreData::DiscreteDatum<int>::Create(), false);
}

void SpreaderFeedback::SetInput(const std::string& name, bool local)
{
    KeyedForwarder<CoreData::Timestamped<int>>::SetInput(name, local);
    // Only a local input has a start-up count item beside it; a remote input leaves the start-up
    // forward on the datum bound in the constructor.
    if (local)
        m_StartUps.SetInput(CoreData::FeedbackStartUpsName(name), true);
}

void SpreaderFeedback::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSpreaderFeedback(*this);
}

const SpreaderFeedback::Table& SpreaderFeedback::Kinds()
{
    // Maps each key to its in-process counts item, with the Tow kinds going to the TP_ items. The
    // table is built once, on the first call.
    static const Table kinds{
        {"AntiIce", "AntiIceFeedbackCounts"},
        {"Direct", "DirectFeedbackCounts"},
        {"Dust", "DustControlFeedbackCounts"},
        {"Granular", "AugerFeedbackCounts"},
        {"Herbicide", "HerbicideFeedbackCounts"},
        {"Prewet", "PrewetFeedbackCounts"},
        {"Spinner", "SpinnerFeedbackCounts"},
        {"TowDirect", "TP_DirectFeedbackCounts"},
        {"TowGranular", "TP_AugerFeedbackCounts"},
        {"TowPrewet", "TP_PrewetFeedbackCounts"},
    };
    return kinds;
}
