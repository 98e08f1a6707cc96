#pragma once

#include <boost/signals2/signal.hpp>

#include <optional>
#include <stdexcept>
#include <string>

namespace CoreData {
namespace Persistence {

// Thrown by a slot of `committed` when the store has no row for the record: a failure
// like any other, and the text is unwritten over no row (no text is the row's) until a
// write finds the row again.
class MissingRow : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown by a slot of `committed` that writes the text later, with many rows in one
// transaction: the record keeps the text unwritten without a word.
struct WriteDeferred {};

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
    // Reads the text as a value and hands it to the data store: written to
    // the live item where the record watches it; declared as the next start
    // declares it where it does not (never-commit records), which changes no
    // item but shows that the data store takes the value. Declare-only records
    // do nothing. Throws when the text is no value of the record's type or the
    // data store refuses the value.
    virtual void SetFromText(const std::string& text) = 0;
    // Throws when the next start could not declare the text's value: the text
    // is no value of the record's type, the data store could not take the value
    // (a string in it that is not UTF-8), or its declaration would be a message
    // larger than the bus takes (DBus::MessageTooLarge). Declare-only records
    // take any text.
    virtual void CheckText(const std::string& text) = 0;
    // Hands the item's present value to the policy, as a change, when it is not
    // the value of the held text: the item was written while no daemon watched
    // it. A value equal to the held one does nothing; a record that does not
    // watch its item (never-commit, declare-only) does nothing either.
    virtual void TakeLiveValue() = 0;
    // For a row an import set whose end the daemon may not have seen: the row's
    // text is the truth, and the data store may still hold `previous`, the value
    // the row held before. When the item holds that value, the held text is
    // handed to it; any other value is taken as TakeLiveValue takes it (a client
    // wrote it since). Records that do not watch their items do nothing.
    virtual void CompleteImport(const std::string& previous) = 0;
    // The text in the converter's own form, the form in which the policies
    // commit: read, and written again ("0.0" gives "0", "1e3" gives "1000"). A
    // text the record cannot read, and any text of a record without a converter,
    // is its own form.
    virtual std::string OwnForm(const std::string& text) = 0;
    // Whether the row holds a value of the record's (declare-only rows hold none).
    virtual bool StoresValue() const = 0;

    // What the record holds: its text, and the text its row holds, which differs
    // while the held one is unwritten.
    struct Held {
        std::string text;
        std::string row;
    };

    // Takes a new text of the item, in the converter's own form, and emits
    // `committed` when its row does not hold its value yet. A text whose value
    // the row holds already, in whatever form (stored "0.0", the text "0"),
    // writes nothing: the record holds the row's text again, and an older text
    // still unwritten is not written. A text that the next start could not
    // declare (CheckText) is refused: the record keeps its text, logs the
    // refusal at error, once until a text is taken again, and returns; the item
    // is left alone, so that it holds the refused value until another comes or
    // the next start declares the row's. Should a slot throw, the record keeps
    // the text as unwritten, logs the failure once at error with its cause and
    // returns; `Retry` writes the text later.
    void Commit(const std::string& text);
    // Takes a text and writes it now or not at all: a text that would not read
    // back throws, and should a slot throw, what the record held is put back
    // before the exception leaves. For imports.
    void CommitOrRestore(const std::string& text);
    Held GetHeld() const;
    // Holds again what GetHeld returned, without writing: for an import whose
    // rows went back to what they were.
    void PutBack(const Held& held);
    // Emits `committed` again for an unwritten text; true when the record holds
    // no unwritten text afterwards. A failure is not logged again.
    bool Retry();
    // Whether the row does not hold the held text's value: what would be lost
    // should the daemon end now.
    bool IsUnwritten() const;
    // For a writer of many rows in one transaction, once it has ended: the row holds
    // the held text now (Written, as after a write through `committed`), or it does
    // not (NotWritten: kept, the failure logged once as by Commit; `rowMissing`: the
    // store has no row for the record).
    void Written();
    void NotWritten(const std::string& cause, bool rowMissing);
    // What the row holds in a file that took the store's place: its text, none when
    // the file has no row for the record (or is no store). The held text is unwritten
    // from then on when the row does not hold its value (a row found missing counts as
    // said, by the caller, with others), and written when it does.
    void FoundRow(const std::optional<std::string>& row);
    // No try follows the ones made from now on (the daemon ends): a failure to
    // write is no longer logged, since what is left unwritten is said at the end.
    void EndOfTries();

    std::string GetId() const;
    std::string GetValueText() const;

    CommittedSignal committed;

protected:
    ~DatumRecord() = default;

private:
    // Emits `committed`; the row holds the text when no slot throws.
    void Write();
    void KeepUnwritten(const std::string& cause);
    // Logs the refusal of a text, once until a text is taken again.
    void Refuse(const std::string& why);
    // The text the row holds: the one read at the start, or the last written.
    const std::string& RowText() const;
    // Whether the row holds the value of the text, which is in the converter's
    // own form.
    bool RowHolds(const std::string& text);
    // Holds the text, which the row does not hold yet.
    void Take(const std::string& text);

    std::string id;
    std::string valueText;
    // While the held text is unwritten: the text the row holds.
    std::optional<std::string> unwrittenOver;
    // Whether the row's text is in the converter's own form (a policy's text
    // was written); when not, that form once it has been needed.
    bool rowInOwnForm = false;
    std::optional<std::string> rowOwnForm;
    // The store has no row for the record (see MissingRow).
    bool rowMissing = false;
    // A failure to write has been said, and the row has not held the record's text
    // since: in a line of the record's own, or with other rows.
    enum class Said { No, Alone, WithOthers };
    Said failing = Said::No;
    // A refusal has been logged and no text has been taken since.
    bool refusing = false;
    // See EndOfTries.
    bool ending = false;
};

} // namespace Persistence
} // namespace CoreData
