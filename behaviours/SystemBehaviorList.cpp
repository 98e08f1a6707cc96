/*
 * Creates and owns the behaviours. The constructor fills the list with the built-in kinds from
 * each class's table in a fixed order, and Accept walks the list in that same order.
 */
#include "behaviours/SystemBehaviorList.h"

#include "behaviours/Camera.h"
#include "behaviours/GeneralWarning.h"
#include "behaviours/SpreaderAnalog.h"
#include "behaviours/SpreaderDigital.h"
#include "behaviours/SpreaderFeature.h"
#include "behaviours/SpreaderFeedback.h"
#include "behaviours/SpreaderWarning.h"

#include <utility>

namespace {

// Makes one Behavior per table entry from its key and output item name, for tables whose entries
// are just those two strings.
template <typename Behavior, typename Table>
void AddEachKind(SystemBehaviorList& list, const Table& kinds)
{
    for (const auto& [key, output] : kinds)
        list.Add(std::make_shared<Behavior>(key, output));
}

} // namespace

SystemBehaviorList::SystemBehaviorList(KeyEvents keys)
{
    // Cameras 1 to 3 come first; the order of these blocks is the order in which visitors see the
    // behaviours.
    for (std::uint32_t camera = 1; camera <= 3; ++camera)
        Add(std::make_shared<Camera>(camera));
    for (const auto& [key, kind] : GeneralWarning::Kinds())
        Add(std::make_shared<GeneralWarning>(key, kind.itemName, kind.hysteresis));
    AddEachKind<SpreaderAnalog>(*this, SpreaderAnalog::Kinds());
    AddEachKind<SpreaderDigital>(*this, SpreaderDigital::Kinds());
    // Features also take the key events, so they are made here rather than by AddEachKind.
    for (const auto& [key, code] : SpreaderFeature::Kinds())
        Add(std::make_shared<SpreaderFeature>(key, code, keys));
    AddEachKind<SpreaderFeedback>(*this, SpreaderFeedback::Kinds());
    AddEachKind<SpreaderWarning>(*this, SpreaderWarning::Kinds());
}

void SystemBehaviorList::Add(std::shared_ptr<SystemBehavior> behavior)
{
    m_Behaviors.push_back(std::move(behavior));
}

void SystemBehaviorList::Accept(BehaviorVisitor& visitor)
{
    for (const auto& behavior : m_Behaviors)
        behavior->Accept(visitor);
}
