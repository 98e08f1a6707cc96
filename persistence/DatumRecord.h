#pragma once

#include <boost/signals2/signal.hpp>

#include <string>

namespace CoreData {
namespace Persistence {

// One `sysvar` row tied to the data item of the same name: it holds the row's
// value text and announces every new text through `committed`, whose slot
// writes it to the row. Records are owned through a shared pointer made from
// the concrete record.
class DatumRecord {
public:
    using CommittedSignal = boost::signals2::signal<void(const DatumRecord&)>;

    DatumRecord(const std::string& id, const std::string& text);
    DatumRecord(const DatumRecord&) = delete;
    DatumRecord& operator=(const DatumRecord&) = delete;

    // Writes the pending value of a delayed policy now.
    virtual void Flush() = 0;
    // The policy's kind (CommitPolicyKind); 0 without a policy.
    virtual int PolicyKind() = 0;
    // Reads the text as a value and writes it to the live item.
    virtual void SetFromText(const std::string& text) = 0;

    // Takes a new text and emits `committed` when it differs from the held one.
    // Should a slot throw, the previous text is put back before the exception
    // leaves, so the same text is written again by the next commit.
    void Commit(const std::string& text);

    std::string GetId() const;
    std::string GetValueText() const;

    CommittedSignal committed;

protected:
    ~DatumRecord() = default;

private:
    std::string id;
    std::string valueText;
};

} // namespace Persistence
} // namespace CoreData
