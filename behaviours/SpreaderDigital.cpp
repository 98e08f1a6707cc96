/*
 * Forwards a configured bool input to the data-store item of its kind, using the shared
 * keyed-forwarding base.
 */
#include "behaviours/SpreaderDigital.h"

#include "behaviours/BehaviorVisitor.h"

SpreaderDigital::SpreaderDigital(const std::string& key, const std::string& itemName)
    : KeyedForwarder<bool>(key, CoreData::WriteCachedDatum<bool>::Get(itemName))
{
}

void SpreaderDigital::Accept(BehaviorVisitor& visitor)
{
    visitor.VisitSpreaderDigital(*this);
}

const SpreaderDigital::Table& SpreaderDigital::Kinds()
{
    // Two kinds: "SpreaderDisable" writes "SpreaderDisabled", and "SpreaderLock" writes
    // "SpreaderLocked".
    static const Table kinds{
        {"SpreaderDisable", "SpreaderDisabled"},
        {"SpreaderLock", "SpreaderLocked"},
    };
    return kinds;
}
