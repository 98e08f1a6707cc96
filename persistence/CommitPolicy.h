#pragma once

#include "persistence/DatumRecord.h"
#include "persistence/ValueConverter.h"

#include <memory>

namespace CoreData {
namespace Persistence {

enum class CommitPolicyKind { Never = 0, Immediately = 1, Delayed = 2 };

// Decides when a new value of a record's item becomes the record's text. Owned
// through a shared pointer made from the concrete policy; refers to its record
// without owning it.
template <typename T>
class CommitPolicy {
public:
    explicit CommitPolicy(const std::shared_ptr<DatumRecord>& record)
        : record(record), converter(std::make_shared<ValueConverter<T>>())
    {
    }
    CommitPolicy(const CommitPolicy&) = delete;
    CommitPolicy& operator=(const CommitPolicy&) = delete;

    // A new value of the item, also when it has not changed.
    virtual void OnValue(const T& value) = 0;
    virtual bool NeverCommits() { return false; }
    // Commits what is pending.
    virtual void Flush() {}
    virtual int Kind() = 0;

protected:
    ~CommitPolicy() = default;

    std::shared_ptr<DatumRecord> record;
    std::shared_ptr<IValueConverter<T>> converter;
};

} // namespace Persistence
} // namespace CoreData
