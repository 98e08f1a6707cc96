#pragma once

#include "persistence/CommitPolicy.h"

namespace CoreData {
namespace Persistence {

// Every value is offered to the record at once; the record writes changed texts.
template <typename T>
class CommitImmediatelyPolicy final : public CommitPolicy<T> {
public:
    using CommitPolicy<T>::CommitPolicy;

    void OnValue(const T& value) override { this->record->Commit(this->converter->ToText(value)); }
    int Kind() override { return static_cast<int>(CommitPolicyKind::Immediately); }
};

} // namespace Persistence
} // namespace CoreData
