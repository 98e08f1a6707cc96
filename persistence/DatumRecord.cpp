#include "persistence/DatumRecord.h"

#include "persistence/CurrentException.h"

#include "CoreData/DBus/MessageSize.h"
#include "kit/Log.h"

namespace CoreData {
namespace Persistence {

DatumRecord::DatumRecord(const std::string& id, const std::string& text) : id(id), valueText(text) {}

void DatumRecord::Commit(const std::string& text)
{
    if (text == valueText && !unwritten) {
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
    valueText = text;
    try {
        Write();
    } catch (...) {
        KeepUnwritten(DescribeCurrentException());
    }
}

void DatumRecord::CommitOrRestore(const std::string& text)
{
    if (text == valueText && !unwritten)
        return;
    CheckText(text);
    Held previous = GetHeld();
    valueText = text;
    try {
        Write();
    } catch (...) {
        PutBack(previous);
        throw;
    }
}

DatumRecord::Held DatumRecord::GetHeld() const
{
    return Held{valueText, unwritten};
}

void DatumRecord::PutBack(const Held& held)
{
    valueText = held.text;
    unwritten = held.unwritten;
}

bool DatumRecord::Retry()
{
    if (!unwritten)
        return true;
    try {
        Write();
    } catch (...) {
        return false;
    }
    return true;
}

bool DatumRecord::IsUnwritten() const
{
    return unwritten;
}

void DatumRecord::Write()
{
    committed(*this);
    if (unwritten)
        kit::Log::Notice(id + " is written after an earlier failure");
    unwritten = false;
}

void DatumRecord::KeepUnwritten(const std::string& cause)
{
    if (unwritten)
        return;
    unwritten = true;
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
