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
    // Hands the item's present value to the policy, as a change, when it is not
    // the value of the held text: the item was written while no daemon watched
    // it. A value equal to the held one does nothing; a record that does not
    // watch its item (never-commit, declare-only) does nothing either.
    virtual void TakeLiveValue() = 0;

    // Takes a new text of the item and emits `committed` when it differs from
    // the held one, or when the held one is still unwritten. Should a slot
    // throw, the record keeps the text as unwritten, logs the failure once at
    // error with its cause and returns; `Retry` writes the text later.
    void Commit(const std::string& text);
    // Takes a text and writes it now or not at all: should a slot throw, the
    // previous text (and whether it was written) is put back before the
    // exception leaves. For imports, which set the item only after the row.
    void CommitOrRestore(const std::string& text);
    // Emits `committed` again for an unwritten text; true when the record holds
    // no unwritten text afterwards. A failure is not logged again.
    bool Retry();
    // Whether the held text has not reached the row.
    bool IsUnwritten() const;

    std::string GetId() const;
    std::string GetValueText() const;

    CommittedSignal committed;

protected:
    ~DatumRecord() = default;

private:
    // Emits `committed`; marks the text written when no slot throws.
    void Write();
    void KeepUnwritten(const std::string& cause);

    std::string id;
    std::string valueText;
    bool unwritten = false;
};

} // namespace Persistence
} // namespace CoreData
