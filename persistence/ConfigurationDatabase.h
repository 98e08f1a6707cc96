#pragma once

#include "persistence/DatumRecord.h"
#include "persistence/IDatabase.h"

#include "CoreData/Datum.h"
#include "CoreData/FileCommand.h"
#include "CoreData/ITimer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The persistence daemon's record set over the `sysvar` table: one record per
// row, each declared as a data item with its stored value and written back
// under its row's commit policy. It also serves the database file commands
// (exports and imports of whole database files), imports a pending upgrade
// file once, and flushes the delayed rows when the shutdown items are written.
//
// Everything runs on the thread of the data-item factory's main loop. Failures
// are raised as exceptions; a file command writes its outcome to
// "TransferSuccessful" before its failure leaves.
class ConfigurationDatabase {
public:
    // Loads every row, declares "DatabaseFileCommand", "TransferSuccessful",
    // "Shutdown0Active" and "Shutdown3Active", imports a pending upgrade file
    // and only then attaches the handlers of those items. A store that another
    // program holds is waited for, with one warning (see WaitWhileHeld).
    explicit ConfigurationDatabase(std::shared_ptr<CoreData::Database::IDatabase> database);
    ConfigurationDatabase(const ConfigurationDatabase&) = delete;
    ConfigurationDatabase& operator=(const ConfigurationDatabase&) = delete;

    // Builds the record of one row from its id, type tag, value text and
    // commit delay; declares the item and sets up the row's commit policy.
    // An unknown tag throws std::runtime_error and declares nothing.
    static std::shared_ptr<CoreData::Persistence::DatumRecord> MakeRecord(const std::string& id, const std::string& type,
                                                                          const std::string& text, int commitDelay);

    // Reads every `sysvar` row and builds its record, in the order SQLite
    // returns the rows. An item that already existed with a value other than
    // its row's is then taken as a change of the item: its row follows under
    // its policy (at once, after its delay, or never).
    void LoadDatabase();
    // Writes the record's current text to its row. A failure is raised
    // without the database's own log lines (the record reports it) and starts
    // the retry of unwritten records; so is a row the store does not have
    // (MissingRow), which is not made. From a failure to the next write that
    // succeeds, only the retry pass waits for a lock another connection holds.
    void CommitRecord(const CoreData::Persistence::DatumRecord& record);
    // Reads the data store's values again where changes were missed, then
    // writes every record whose text has not reached its row, all in one
    // transaction. Runs every second while any is unwritten or the values are
    // still to be read. After the final shutdown phase, the pass that leaves
    // nothing to do, once the changes up to that phase are known to be whole,
    // sets "HoarvendShutdown".
    //
    // A file that took the store's place (a copy renamed over it, or anything
    // else) is looked at by every write and pass before it is written: the rows
    // it holds with other values than their records are written again, a row it
    // lacks keeps its record's value unwritten (named in one line), and a file
    // that is no store keeps them all. "... the new file is written from now on"
    // is said once a write has reached it.
    void RetryUnwritten();
    // The first record carrying the id; empty when no record does.
    std::shared_ptr<CoreData::Persistence::DatumRecord> FindRecord(const std::string& id) const;
    // Takes the data store's values again where changes were missed, flushes
    // every delayed record and retries the unwritten ones; at the final phase
    // stops serving file commands and shutdown items, checks that every change
    // of the data store up to then has come (SetCheckWhole), and sets
    // "HoarvendShutdown" once that is known, no record is unwritten and no
    // missed change is left (by the pass that leaves nothing to do).
    void OnShutdownChanged(bool finalPhase);

    // How the data store's values are read again when changes of it did not
    // reach the daemon (the D-Bus factory's Refresh, which hands every value
    // that differs to its item's handlers); none: nothing is read.
    void SetReadAgain(std::function<void()> readAgain);
    // How the final shutdown phase makes sure that every change the data store
    // sent before it has reached the daemon or is reported missed (the D-Bus
    // factory's CheckChangesWhole, which calls `done` once it knows); none:
    // known at once.
    void SetCheckWhole(std::function<void(std::function<void()> done)> checkWhole);
    // Changes of the data store did not reach the daemon (the bus dropped
    // them): logged once at warning, and every value is read again on the next
    // loop pass, before a shutdown phase is handled, and, should that fail,
    // with every retry; "HoarvendShutdown" waits for it.
    void OnMissedChanges();
    // Before the daemon ends (a lost bus, a data store gone): writes every
    // delayed record's pending value and every unwritten record, in one
    // transaction, saying nothing of each failure; then one line names the rows
    // left unwritten, whose values are lost. True when every value was written
    // (none is left unwritten, no missed change is left unread).
    bool BeforeTheEnd();
    // The final shutdown phase has come: the daemon's end is the system's.
    bool FinalPhaseCame() const { return finalPhaseCame; }

    // Runs an export or an import according to the command's transfer type.
    void ProcessDatabaseFileCommand(CoreData::FileCommand command);
    // Copies every table of the store into the file, merging into what it holds.
    void ExportDatabase(const std::string& file);
    // Copies the file's `sysvar` values into the rows whose category is listed,
    // then applies the conversions of older stores: the rows in one transaction,
    // with a note of what each held before (the table `pending_import`), then
    // the items. A failure leaves every row, record and item as it was before;
    // an end of the daemon at any moment leaves the rows all old or all new,
    // and the next start gives the items what the rows hold.
    void ImportDatabase(const std::string& file, const std::vector<int>& categories);
    // Imports "/8350/etc/upgrade.config" with every category and deletes it.
    // An import that fails is logged and changes nothing; the file stays for
    // the next start, and this start goes on.
    void ProcessUpgradeFile();

private:
    // A row an import has set, and what its record held before the import.
    struct Imported {
        std::shared_ptr<CoreData::Persistence::DatumRecord> record;
        CoreData::Persistence::DatumRecord::Held held;
    };

    void AttachHandlers();
    // At the start, before the store or the upgrade file is read or written: while
    // another program holds the file (a backup, an edit by hand), `take` (the lock the
    // next step needs) is tried again and again, each try waiting a while for the lock
    // as every statement does, and that is said once, however long it lasts. False
    // when it failed for another reason, which the next step meets and reports as ever.
    bool WaitWhileHeld(const std::string& file, const std::function<void()>& take);
    // Reads the schema of the database (takes its read lock, in a transaction until it ends).
    void ReadSchema(const std::string& schema);
    // Rolls back the transaction open; nothing is said when none was.
    void RollBack();
    // Runs RetryUnwritten every second from now on; the timer is made at the
    // first failure, so a store that never refuses a write needs none.
    void ScheduleRetry();
    // Prepares, runs to its end without a result row, and finalizes.
    void Run(const std::string& sql);
    // Attaches the file; a name that gives SQLite no file (the empty name,
    // ":memory:") fails, attached all the same.
    void Attach(const std::string& file, const std::string& alias);
    // Detaches the alias when it is attached; a failure is logged by the
    // database and goes no further.
    void DetachIfAttached(const std::string& alias);
    bool IsAttached(const std::string& alias);

    // Commits the text to the record and its row, inside the import's
    // transaction, once the record has found it a value the next start can
    // declare; notes the record for the import's end, which hands its final
    // value to the item.
    void Store(const std::shared_ptr<CoreData::Persistence::DatumRecord>& record, const std::string& text);
    // After an import failed before its commit: rolls its transaction back
    // (when begun) and puts back every record it set.
    void PutBackImported(bool rollBack);
    // After an import failed once its rows were committed: puts its rows back
    // in one transaction, noting the imported texts as what the data store may
    // hold, then the records and the items of the first `tried` of them. False
    // when the rows could not be put back: they keep the import, and so do the
    // records; the items not tried yet are given their imported values.
    bool UndoImport(std::size_t tried);
    // Notes in `pending_import` what the data store may hold of the row.
    void NotePending(const std::string& id, const std::string& previous);
    // Empties `pending_import`; a failure is logged and harms nothing.
    void ForgetPendingImport();
    // The note of an import the last daemon did not see to its end: id and
    // previous text; empty without one.
    std::map<std::string, std::string> PendingImport();
    // The ids of a table of the store and the texts of one of its columns (NULL as an
    // empty text); none when the store has no such table. Table and column are this
    // program's own names.
    std::optional<std::map<std::string, std::string>> TextsById(const std::string& table, const std::string& column);
    // Writes the outcome of a file command to "TransferSuccessful"; a failure is logged.
    void ReportTransfer(bool successful);
    // One UPDATE of the row's value; MissingRow when the store has no such row.
    void WriteRow(const std::string& id, const std::string& text);
    // Flushes every delayed record; their texts are kept unwritten, for WriteTogether.
    void FlushDelayed();
    // Reads the data store's values again when changes were missed; false
    // when that failed and they still are.
    bool TakeValuesAgain();
    // The writing pass of RetryUnwritten, also at every shutdown flush.
    void WriteUnwritten();
    // Writes every unwritten record in one transaction; `waitForLock`: a lock of
    // another connection is waited for a while.
    void WriteTogether(bool waitForLock);
    // Lets the database open a file that took the store's place, and looks at it.
    void LookForANewFile();
    // Looks at the file that took the store's place, when one did since the last
    // look: see RetryUnwritten.
    void NoteReplacement();
    // False when the file could not be looked at (another connection holds it).
    bool LookAtNewFile();
    // "... the new file is written from now on", once after a file took the store's place.
    void SayNewFileWritten();
    // After the final phase: sets "HoarvendShutdown" once the changes up to it
    // are known whole, every row is written (a row the store lacks is not) and no
    // missed change is left; says once why it waits.
    void ReportSafeWhenDone();
    // The changes up to the final phase are known to be whole.
    void OnCheckedWhole();
    // Runs RetryUnwritten on the next loop pass.
    void PassSoon();
    // The rows the store has not taken yet.
    std::size_t UnwrittenRows() const;
    // The same for the item of that id, only when its text differs; an id
    // without a record is skipped.
    void SetWhenDifferent(const std::string& id, const std::string& text);
    // The record of a conversion step; logs the skip when there is none.
    std::shared_ptr<CoreData::Persistence::DatumRecord> RecordForStep(const std::string& id) const;
    // The file's value of a single-row conversion query; false when there is no row.
    bool QueryLegacyValue(const std::string& sql, std::string& value);
    void ApplyLegacyConversions();

    std::shared_ptr<CoreData::Database::IDatabase> database;
    std::shared_ptr<CoreData::Datum<CoreData::FileCommand>> databaseFileCommand;
    std::shared_ptr<CoreData::Datum<bool>> transferSuccessful;
    std::shared_ptr<CoreData::Datum<bool>> shutdown0Active;
    std::shared_ptr<CoreData::Datum<bool>> shutdown3Active;
    std::vector<std::shared_ptr<CoreData::Persistence::DatumRecord>> records;
    // Runs RetryUnwritten while a record is unwritten; empty until the first failure.
    std::shared_ptr<CoreData::ITimer> retryTimer;
    // The last write of a row failed, and none has succeeded since.
    bool storeRefuses = false;
    // The writes of the records are kept for WriteTogether (see FlushDelayed).
    bool deferWrites = false;
    // The replacements of the store's file looked at (IDatabase::Replacements).
    unsigned replacementsSeen = 0;
    // A file took the store's place, and no write has reached it yet.
    bool newFileUnsaid = false;
    // The rows the running import has set, each once, in the order first set.
    std::vector<Imported> imported;
    // The row the running import works on ("row X"), for the message of a failure.
    std::string importing;
    // Why the last import failed: its file, the row it was at and the cause.
    std::string importFailure;
    // The final shutdown phase has come and "HoarvendShutdown" waits for unwritten records.
    bool shutdownWaits = false;
    // The final shutdown phase has come.
    bool finalPhaseCame = false;
    // Checks the changes up to the final phase; see SetCheckWhole.
    std::function<void(std::function<void()> done)> checkWhole;
    // The changes up to the final phase are known whole (or no final phase yet).
    bool wholeChecked = true;
    // Why "HoarvendShutdown" waits has been logged.
    bool waitReported = false;
    // Reads every value of the data store again; see SetReadAgain.
    std::function<void()> readAgain;
    // Changes were missed and the values are not read again yet.
    bool missed = false;
    // Reading them again has failed and been logged, and has not succeeded since.
    bool readAgainFailed = false;
    // Runs RetryUnwritten on the next loop pass: after changes were missed, and
    // once the changes up to the final phase are known whole.
    std::shared_ptr<CoreData::ITimer> soonTimer;
};
