#include "persistence/DatumRecord.h"

#include "persistence/CurrentException.h"

#include "CoreData/DBus/MessageSize.h"
#include "kit/Log.h"

namespace CoreData {
namespace Persistence {

DatumRecord::DatumRecord(const std::string& id, const std::string& text) : id(id), valueText(text) {}

const std::string& DatumRecord::RowText() const
{
    return unwrittenOver ? *unwrittenOver : valueText;
}

bool DatumRecord::RowHolds(const std::string& text)
{
    if (rowMissing)
        return false;
    if (text == RowText())
        return true;
    if (rowInOwnForm)
        return false;
    if (!rowOwnForm)
        rowOwnForm = OwnForm(RowText());
    return text == *rowOwnForm;
}

void DatumRecord::Commit(const std::string& text)
{
    // Nothing to write, and nothing lost while the store refuses writes: the row
    // keeps its own form of the value, and an older value that is still waiting
    // for the store is not the item's any more.
    if (RowHolds(text)) {
        if (unwrittenOver) {
            valueText = std::move(*unwrittenOver);
            unwrittenOver.reset();
            kit::Log::Notice(id + " needs no write after an earlier failure: its row holds its value");
        }
        failing = Said::No;
        refusing = false;
        return;
    }
    try {
        CheckText(text);
    } catch (const DBus::MessageTooLarge& tooLarge) {
        // The item keeps the value: a value given back to it here would go to the
        // data store behind any later write of another client that is on its way,
        // and undo it. The next start declares the row's value.
        Refuse(std::string(tooLarge.what()) + "; the row keeps its last value");
        return;
    } catch (...) {
        Refuse("its text would not read back (" + DescribeCurrentException() + "); the row keeps its last value");
        return;
    }
    refusing = false;
    Take(text);
    try {
        Write();
        rowInOwnForm = true;
    } catch (const WriteDeferred&) {
        // Written with others, which says what becomes of it.
    } catch (const MissingRow& missing) {
        NotWritten(missing.what(), true);
    } catch (...) {
        NotWritten(DescribeCurrentException(), false);
    }
}

void DatumRecord::CommitOrRestore(const std::string& text)
{
    if (text == valueText && !IsUnwritten())
        return;
    CheckText(text);
    Held previous = GetHeld();
    Take(text);
    try {
        Write();
    } catch (...) {
        PutBack(previous);
        throw;
    }
}

DatumRecord::Held DatumRecord::GetHeld() const
{
    return Held{valueText, RowText()};
}

void DatumRecord::PutBack(const Held& held)
{
    valueText = held.text;
    if (held.row == held.text)
        unwrittenOver.reset();
    else
        unwrittenOver = held.row;
    failing = IsUnwritten() ? Said::Alone : Said::No;
    rowInOwnForm = false;
    rowOwnForm.reset();
}

bool DatumRecord::Retry()
{
    if (!IsUnwritten())
        return true;
    try {
        Write();
    } catch (const MissingRow&) {
        rowMissing = true;
        return false;
    } catch (...) {
        return false;
    }
    return true;
}

bool DatumRecord::IsUnwritten() const
{
    return unwrittenOver.has_value();
}

void DatumRecord::Take(const std::string& text)
{
    if (!unwrittenOver)
        unwrittenOver = std::move(valueText);
    valueText = text;
}

void DatumRecord::Write()
{
    committed(*this);
    Written();
}

void DatumRecord::Written()
{
    unwrittenOver.reset();
    rowMissing = false;
    rowInOwnForm = false;
    rowOwnForm.reset();
    if (failing != Said::No)
        kit::Log::Notice(id + " is written after an earlier failure");
    failing = Said::No;
}

void DatumRecord::NotWritten(const std::string& cause, bool missing)
{
    rowMissing = rowMissing || missing;
    KeepUnwritten(cause);
}

void DatumRecord::FoundRow(const std::optional<std::string>& row)
{
    rowInOwnForm = false;
    rowOwnForm.reset();
    if (!row) {
        if (!unwrittenOver)
            unwrittenOver = valueText;
        rowMissing = true;
        if (failing == Said::No)
            failing = Said::WithOthers;
        return;
    }
    rowMissing = false;
    unwrittenOver = *row;
    if (!RowHolds(OwnForm(valueText)))
        return;
    // The row holds the value, in its own form.
    valueText = std::move(*unwrittenOver);
    unwrittenOver.reset();
    if (failing == Said::Alone)
        kit::Log::Notice(id + " needs no write after an earlier failure: its row holds its value");
    failing = Said::No;
}

void DatumRecord::KeepUnwritten(const std::string& cause)
{
    if (failing != Said::No)
        return;
    failing = Said::Alone;
    if (!ending)
        kit::Log::Error("Writing " + id + " failed; the value is kept and the row is tried again every second: " + cause);
}

void DatumRecord::EndOfTries()
{
    ending = true;
}

void DatumRecord::Refuse(const std::string& why)
{
    if (refusing)
        return;
    refusing = true;
    kit::Log::Error("Not storing the new value of " + id + ": " + why);
}

std::string DatumRecord::GetId() const
{
    return id;
}

std::string DatumRecord::GetValueText() const
{
    return valueText;
}

} // namespace Persistence
} // namespace CoreData
