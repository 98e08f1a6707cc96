/*
 * Forwards the configured analog input to the data-store item of its kind, using the shared
 * keyed-forwarding base.
 */
#include "behaviours/SpreaderAnalog.h"

#include "behaviours/BehaviorVisitor.h"

SpreaderAnalog::SpreaderAnalog(const std::string& key, const std::string& itemName)
    : KeyedForwarder<double>(key, CoreData::WriteCachedDatum<double>::Get(itemName))
{
}

void SpreaderAnalog::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSpreaderAnalog(*this);
}

const SpreaderAnalog::Table& SpreaderAnalog::Kinds()
{
    // One kind only: the key "SpinnerPosition" writes the item "ActuatorPosition_V".
    static const Table kinds{
        {"SpinnerPosition", "ActuatorPosition_V"},
    };
    return kinds;
}
