#pragma once

#include "persistence/CommitPolicy.h"

namespace CoreData {
namespace Persistence {

// The item changes freely; nothing is written back.
template <typename T>
class NeverCommitPolicy final : public CommitPolicy<T> {
public:
    using CommitPolicy<T>::CommitPolicy;

    void OnValue(const T&) override {}
    bool NeverCommits() override { return true; }
    int Kind() override { return static_cast<int>(CommitPolicyKind::Never); }
};

} // namespace Persistence
} // namespace CoreData
