#pragma once

#include "persistence/CommitImmediatelyPolicy.h"
#include "persistence/DatumRecord.h"
#include "persistence/DelayedCommitPolicy.h"
#include "persistence/NeverCommitPolicy.h"
#include "persistence/RecordMakers.h"
#include "persistence/ValueConverter.h"

#include "CoreData/DBus/MessageSize.h"
#include "CoreData/DBus/Wire.h"
#include "CoreData/DBus/WireCheck.h"
#include "CoreData/Datum.h"
#include "CoreData/Factory.h"
#include "kit/Log.h"

#include <boost/core/null_deleter.hpp>

#include <memory>
#include <optional>

namespace CoreData {
namespace Persistence {

// The commit delay that never writes back.
constexpr int NeverCommitDelay = -1;

// The value a declare-only record declares its item with; defined for the
// types that are declared but never persisted.
template <typename T>
T DeclareOnlyDefault();

// The record of a row whose value is of type T.
//
// A persisted record declares its item with the stored value and, unless its
// commit delay is -1, watches the item and hands every new value to its
// policy. A declare-only record declares its item with a fixed default and
// then leaves it alone.
template <typename T>
class ConcreteDatumRecord final : public DatumRecord {
public:
    ConcreteDatumRecord(const std::string& id, const std::string& text, const int& commitDelay);
    explicit ConcreteDatumRecord(const std::string& id);

    void Flush() override
    {
        if (policy)
            policy->Flush();
    }
    int PolicyKind() override { return policy ? policy->Kind() : static_cast<int>(CommitPolicyKind::Never); }
    void SetFromText(const std::string& text) override
    {
        if (!converter)
            return;
        T value = converter->FromText(text);
        if (datum)
            datum->Write(value);
        else
            Factory::latest()->Declare<T>(GetId(), value);
    }
    void CheckText(const std::string& text) override
    {
        // The value must reach the data store too, as the next start declares
        // it: the bus client refuses a string that is not UTF-8, and the bus a
        // message beyond its size.
        if (!converter)
            return;
        T value = converter->FromText(text);
        DBus::CheckTexts(DBus::ToWire(value));
        DBus::CheckMessageSizes(GetId(), value);
    }
    void TakeLiveValue() override
    {
        if (datum && !HoldsValue(HeldValue()))
            policy->OnValue(datum->Read());
    }
    void CompleteImport(const std::string& previous) override
    {
        if (!datum)
            return;
        if (Holds(previous) && !HoldsValue(HeldValue()))
            SetFromText(GetValueText());
        else
            TakeLiveValue();
    }
    bool StoresValue() const override { return converter != nullptr; }
    std::string OwnForm(const std::string& text) override
    {
        if (!converter)
            return text;
        try {
            return converter->ToText(converter->FromText(text));
        } catch (...) {
            return text;
        }
    }

private:
    // Whether the item holds the value of the text. Values that differ are
    // compared as texts of the converter's own form, so that a NaN, or what the
    // text does not hold (the time stamp of a count), is no difference; equal
    // values have equal texts.
    bool Holds(const std::string& text) { return HoldsValue(converter->FromText(text)); }
    bool HoldsValue(const T& value)
    {
        const T live = datum->Read();
        return live == value || converter->ToText(live) == converter->ToText(value);
    }
    // The held text's value: the one the start read, once, for the start's own
    // comparison (TakeLiveValue, CompleteImport); read from the text after.
    T HeldValue()
    {
        if (!loaded)
            return converter->FromText(GetValueText());
        T value = std::move(*loaded);
        loaded.reset();
        return value;
    }

    std::shared_ptr<IValueConverter<T>> converter;
    std::shared_ptr<Datum<T>> datum;
    std::shared_ptr<CommitPolicy<T>> policy;
    // The value declared at the start, until the start's comparison takes it.
    std::optional<T> loaded;
};

template <typename T>
ConcreteDatumRecord<T>::ConcreteDatumRecord(const std::string& id, const std::string& text, const int& commitDelay)
    : DatumRecord(id, text)
{
    converter = std::make_shared<ValueConverter<T>>();
    std::shared_ptr<DatumRecord> self(this, boost::null_deleter());
    if (commitDelay == NeverCommitDelay)
        policy = std::make_shared<NeverCommitPolicy<T>>(self);
    else if (commitDelay == 0)
        policy = std::make_shared<CommitImmediatelyPolicy<T>>(self);
    else
        policy = std::make_shared<DelayedCommitPolicy<T>>(self, commitDelay);

    // A value beyond the bus's message size would end the daemon's connection as
    // it is declared, and the failure would name a later row.
    T value = converter->FromText(text);
    DBus::CheckMessageSizes(id, value);
    Factory::latest()->Declare<T>(id, value);
    if (commitDelay == NeverCommitDelay)
        return;

    datum = Factory::latest()->Get<T>(id);
    loaded = std::move(value);
    std::shared_ptr<CommitPolicy<T>> watcher = policy;
    datum->changed = [watcher](Datum<T>&, const T& value) { watcher->OnValue(value); };
}

template <typename T>
ConcreteDatumRecord<T>::ConcreteDatumRecord(const std::string& id) : DatumRecord(id, std::string())
{
    Factory::latest()->Declare<T>(id, DeclareOnlyDefault<T>());
}

template <typename T>
std::shared_ptr<DatumRecord> MakePersistedRecord(const std::string& id, const std::string& text, int commitDelay)
{
    return std::make_shared<ConcreteDatumRecord<T>>(id, text, commitDelay);
}

template <typename T>
std::shared_ptr<DatumRecord> MakeDeclareOnlyRecord(const std::string& id)
{
    return std::make_shared<ConcreteDatumRecord<T>>(id);
}

template <>
DataLoggingSystemState DeclareOnlyDefault<DataLoggingSystemState>();
template <>
GenerateReportCommand DeclareOnlyDefault<GenerateReportCommand>();
template <>
Timestamped<unsigned short> DeclareOnlyDefault<Timestamped<unsigned short>>();

} // namespace Persistence
} // namespace CoreData
