#include "persistence/ConfigurationDatabase.h"

#include "persistence/CommitPolicy.h"
#include "persistence/CurrentException.h"
#include "persistence/LockWaiting.h"
#include "persistence/QuietErrors.h"
#include "persistence/RecordMakers.h"
#include "persistence/StatementGuard.h"
#include "persistence/StoreLock.h"
#include "persistence/ValueConverter.h"

#include "CoreData/DeclareBatch.h"
#include "CoreData/Factory.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"
#include "kit/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unistd.h>

using namespace CoreData;
using namespace CoreData::Persistence;
using CoreData::Database::LockWaiting;
using CoreData::Database::QuietErrors;
using CoreData::Database::StatementGuard;
using CoreData::Persistence::StoreLock;

namespace {

using RecordMaker = std::shared_ptr<DatumRecord> (*)(const std::string& id, const std::string& text, int commitDelay);

template <typename T>
std::shared_ptr<DatumRecord> DeclareOnly(const std::string& id, const std::string&, int)
{
    return MakeDeclareOnlyRecord<T>(id);
}

// The type tags of the `type` column, compared in this order.
const struct {
    const char* tag;
    RecordMaker make;
} RecordTypes[] = {
    {"bool", MakePersistedRecord<bool>},
    {"byte_block", MakePersistedRecord<ByteBlock>},
    {"data_logging_system_state", DeclareOnly<DataLoggingSystemState>},
    {"double", MakePersistedRecord<double>},
    {"file_command", MakePersistedRecord<FileCommand>},
    {"generate_report_command", DeclareOnly<GenerateReportCommand>},
    {"int32", MakePersistedRecord<int>},
    {"linear_analog_sensors", MakePersistedRecord<LinearAnalogSensorInfoList>},
    {"material_map", MakePersistedRecord<MaterialMap>},
    {"prop_output_map", MakePersistedRecord<ProportionalOutputMap>},
    {"registered_devices", MakePersistedRecord<RegisteredDeviceList>},
    {"string", MakePersistedRecord<std::string>},
    {"string_int_map", MakePersistedRecord<StringIntMap>},
    {"timestamp", MakePersistedRecord<Timestamped<int>>},
    {"timestamp_us", DeclareOnly<Timestamped<unsigned short>>},
};

std::string UnknownTypeMessage(const std::string& id, const std::string& type, const std::string& text)
{
    return "Unidentified type in database: id: " + id + " value: " + text + " type: " + type;
}

// How often rows that could not be written are tried again.
const int RetryIntervalMs = 1000;

// The note of an import whose rows are committed and whose items may not all
// have their values yet: each row's id and the text it held before.
const char* const PendingImportTable = "pending_import";

// The highest alarm level a current store takes.
const int AlarmLevelLimit = 3;

std::string QuotedIdentifier(const std::string& name)
{
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::string::size_type at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

std::shared_ptr<DatumRecord> ConfigurationDatabase::MakeRecord(const std::string& id, const std::string& type,
                                                               const std::string& text, int commitDelay)
{
    for (const auto& entry : RecordTypes)
        if (type == entry.tag)
            return entry.make(id, text, commitDelay);
    throw std::runtime_error(UnknownTypeMessage(id, type, text));
}

ConfigurationDatabase::ConfigurationDatabase(std::shared_ptr<CoreData::Database::IDatabase> db)
    : database(std::move(db))
{
    LoadDatabase();
    Factory* factory = Factory::latest();
    databaseFileCommand = factory->Declare<FileCommand>("DatabaseFileCommand", FileCommand{1, std::string()});
    transferSuccessful = factory->Declare<bool>("TransferSuccessful", false);
    shutdown0Active = factory->Declare<bool>("Shutdown0Active", false);
    shutdown3Active = factory->Declare<bool>("Shutdown3Active", false);
    ProcessUpgradeFile();
    AttachHandlers();
}

// A file command that fails has logged why and reported it through
// "TransferSuccessful"; the daemon serves on.
void ConfigurationDatabase::AttachHandlers()
{
    databaseFileCommand->changed = [this](Datum<FileCommand>&, const FileCommand& command) {
        try {
            ProcessDatabaseFileCommand(command);
        } catch (...) {
        }
    };
    shutdown0Active->changed = [this](Datum<bool>&, const bool&) { OnShutdownChanged(false); };
    shutdown3Active->changed = [this](Datum<bool>&, const bool&) { OnShutdownChanged(true); };
}

void ConfigurationDatabase::SetReadAgain(std::function<void()> readAgain)
{
    this->readAgain = std::move(readAgain);
}

void ConfigurationDatabase::SetCheckWhole(std::function<void(std::function<void()> done)> checkWhole)
{
    this->checkWhole = std::move(checkWhole);
}

void ConfigurationDatabase::OnMissedChanges()
{
    if (!missed)
        kit::Log::Warning("The bus dropped changes of the data store on their way to hoarvend; every value is taken from "
                          "the data store again");
    missed = true;
    PassSoon();
}

void ConfigurationDatabase::OnCheckedWhole()
{
    wholeChecked = true;
    PassSoon();
}

void ConfigurationDatabase::PassSoon()
{
    if (!soonTimer) {
        soonTimer = TimerFactory::Make(0, false);
        soonTimer->handler = [this](ITimer&) { RetryUnwritten(); };
    } else {
        soonTimer->SetEnabled(true);
    }
}

bool ConfigurationDatabase::TakeValuesAgain()
{
    if (!missed)
        return true;
    missed = false;
    try {
        if (readAgain)
            readAgain();
        kit::Log::Notice("Every value is taken from the data store again");
        readAgainFailed = false;
        return true;
    } catch (...) {
        // Tried again with the unwritten rows, every second; logged once.
        missed = true;
        if (!readAgainFailed)
            kit::Log::Error("Taking the values from the data store again failed: " + DescribeCurrentException());
        readAgainFailed = true;
        ScheduleRetry();
        return false;
    }
}

bool ConfigurationDatabase::BeforeTheEnd()
{
    // No row is tried after these, so none is said to be: the line at the end
    // names what is left.
    for (const auto& record : records)
        record->EndOfTries();
    FlushDelayed();
    // While the store refuses rows, the end does not wait for it either.
    LookForANewFile();
    if (UnwrittenRows() > 0)
        WriteTogether(!storeRefuses);
    std::string left;
    std::size_t count = 0;
    for (const auto& record : records) {
        if (!record->IsUnwritten())
            continue;
        left += (count++ == 0 ? "" : ", ") + record->GetId();
    }
    if (count > 0) {
        kit::Log::Error("hoarvend ends with " + std::to_string(count) + (count == 1 ? " row" : " rows") +
                        " unwritten: " + left + (count == 1 ? "; its value is lost" : "; their values are lost") +
                        (missed ? ", as are those of the changes the bus dropped, which were not read again" : ""));
    } else if (missed) {
        kit::Log::Error("hoarvend ends with every row written, but the changes the bus dropped were not read again: "
                        "their values are lost");
    }
    return count == 0 && !missed;
}

void ConfigurationDatabase::LoadDatabase()
{
    // The rows' items are declared without waiting for each reply.
    DeclareBatch batch(*Factory::latest());
    // What is being read, for the message of a failure.
    std::string reading = "table sysvar";
    // The rows and the note of an unfinished import are read in one transaction, begun
    // once no other program holds the store.
    const bool begun = WaitWhileHeld(database->FileOf("main"), [this] {
        Run("BEGIN");
        ReadSchema("main");
    });
    // The file read is the store from now on, whatever was put in its place meanwhile.
    replacementsSeen = database->Replacements();
    try {
        StatementGuard select(*database, "SELECT id, type, value, commit_delay_secs FROM sysvar");
        reading = "the first row";
        while (database->Step(select.Handle())) {
            auto id = database->GetText(0, select.Handle());
            reading = id.IsNull() ? "a row with a NULL id" : "row " + id.Value();
            auto type = database->GetText(1, select.Handle());
            auto value = database->GetText(2, select.Handle());
            auto delay = database->GetInt(3, select.Handle());
            if (id.IsNull() || type.IsNull() || delay.IsNull())
                throw std::runtime_error("A sysvar row without id, type or commit_delay_secs: id: " +
                                         (id.IsNull() ? std::string("NULL") : id.Value()));
            // A NULL value reads as the empty text.
            std::string text = value.IsNull() ? std::string() : value.Value();

            auto record = MakeRecord(id.Value(), type.Value(), text, delay.Value());
            record->committed.connect([this](const DatumRecord& r) { CommitRecord(r); });
            records.push_back(record);
            reading = "the row after " + id.Value();
        }
        select.Finalize();
        reading = "the note of an unfinished import";
        const std::map<std::string, std::string> pending = PendingImport();
        if (begun)
            Run("COMMIT");
        reading = "the declarations of its rows";
        batch.Finish();
        // An item that the data store held before this start may have been
        // written while no daemon watched it; the rows follow such values under
        // their own policies. The values are known only once the batch has ended.
        // The rows of an import that the last daemon did not see to its end are
        // the truth instead, as far as their items still hold what the import
        // replaced.
        for (const auto& record : records) {
            reading = "row " + record->GetId();
            auto note = pending.find(record->GetId());
            if (note == pending.end())
                record->TakeLiveValue();
            else
                record->CompleteImport(note->second);
        }
        if (!pending.empty()) {
            kit::Log::Notice("An import that ended unfinished is completed from its " + std::to_string(pending.size()) +
                             " rows");
            ForgetPendingImport();
        }
    } catch (...) {
        const std::string failure = "Store " + database->FileOf("main") + ", " + reading + ": " +
                                    DescribeCurrentException();
        RollBack();
        throw std::runtime_error(failure);
    }
}

bool ConfigurationDatabase::WaitWhileHeld(const std::string& file, const std::function<void()>& take)
{
    for (bool said = false;;) {
        try {
            QuietErrors quiet(*database);
            take();
            return true;
        } catch (const CoreData::Database::LockHeld&) {
            RollBack();
            if (!said)
                kit::Log::Warning(file + " is held by another program (" + StoreLock::HolderOfATransaction(file) +
                                  "): hoarvend waits until it is free");
            said = true;
        } catch (...) {
            RollBack();
            return false;
        }
    }
}

void ConfigurationDatabase::ReadSchema(const std::string& schema)
{
    StatementGuard read(*database, "SELECT count(*) FROM " + schema + ".sqlite_master");
    database->Step(read.Handle());
    read.Finalize();
}

void ConfigurationDatabase::RollBack()
{
    try {
        QuietErrors quiet(*database);
        Run("ROLLBACK");
    } catch (...) {
        // None was open, or SQLite has rolled it back by itself already.
    }
}

void ConfigurationDatabase::WriteRow(const std::string& id, const std::string& text)
{
    StatementGuard update(*database, "UPDATE sysvar SET value = ? WHERE id = ? ");
    database->BindText(1, text, update.Handle());
    database->BindText(2, id, update.Handle());
    database->ExecuteStatement(update.Handle());
    update.Finalize();
    // The store's rows are what it stores: a row that is not there is not made.
    if (database->Changes() == 0)
        throw MissingRow(database->FileOf("main") + " has no row " + id);
}

void ConfigurationDatabase::CommitRecord(const DatumRecord& record)
{
    if (deferWrites)
        throw WriteDeferred{};
    try {
        QuietErrors quiet(*database);
        // While the store refuses rows (another connection holds it, most often),
        // only the retry pass waits for its lock: every other write tries once, so
        // that a run of changes, a flush or the end does not wait out the lock for
        // each row.
        LockWaiting waiting(*database, !storeRefuses);
        try {
            WriteRow(record.GetId(), record.GetValueText());
        } catch (...) {
            // The row's failure may be the file's that took the store's place, and
            // is said with the others it lacks.
            NoteReplacement();
            throw;
        }
        storeRefuses = false;
        NoteReplacement();
        SayNewFileWritten();
    } catch (const MissingRow&) {
        // The store takes the other rows: its row alone is tried again.
        ScheduleRetry();
        throw;
    } catch (...) {
        // The record either keeps the text as unwritten or puts back its
        // previous one; the retry finds out which.
        storeRefuses = true;
        ScheduleRetry();
        throw;
    }
}

void ConfigurationDatabase::ScheduleRetry()
{
    if (!retryTimer) {
        retryTimer = TimerFactory::Make(RetryIntervalMs, true);
        retryTimer->handler = [this](ITimer&) { RetryUnwritten(); };
    } else if (!retryTimer->IsEnabled()) {
        retryTimer->SetEnabled(true);
    }
}

void ConfigurationDatabase::RetryUnwritten()
{
    // Rows are written whether or not the values could be read again: a row held
    // up does not wait for the data store, nor the other way round.
    TakeValuesAgain();
    WriteUnwritten();
}

std::size_t ConfigurationDatabase::UnwrittenRows() const
{
    return static_cast<std::size_t>(
        std::count_if(records.begin(), records.end(), [](const auto& record) { return record->IsUnwritten(); }));
}

void ConfigurationDatabase::WriteUnwritten()
{
    LookForANewFile();
    // After the final phase, a delayed value read again since its flush is written too.
    if (shutdownWaits && wholeChecked && !missed)
        FlushDelayed();
    if (UnwrittenRows() > 0)
        WriteTogether(true);
    // While changes are still to be read again, the retry goes on for them.
    if (retryTimer && !missed && UnwrittenRows() == 0)
        retryTimer->SetEnabled(false);
    ReportSafeWhenDone();
}

void ConfigurationDatabase::WriteTogether(bool waitForLock)
{
    // Every row in one transaction, synced once: a store that comes back takes a
    // thousand kept rows as fast as one. A row refused for reasons of its own (no
    // such row, a trigger) does not hold up the others; a failure of the store
    // (its lock, a full disk, no store at all) leaves every row unwritten.
    QuietErrors quiet(*database);
    LockWaiting waiting(*database, waitForLock);
    std::vector<std::shared_ptr<DatumRecord>> written;
    struct Refused {
        std::shared_ptr<DatumRecord> record;
        std::string cause;
        bool missing;
    };
    std::vector<Refused> refused;
    bool begun = false;
    try {
        Run("BEGIN IMMEDIATE");
        begun = true;
        // A file that took the store's place is looked at before its rows are written.
        NoteReplacement();
        for (const auto& record : records) {
            if (!record->IsUnwritten())
                continue;
            try {
                WriteRow(record->GetId(), record->GetValueText());
                written.push_back(record);
            } catch (const MissingRow& missing) {
                refused.push_back({record, missing.what(), true});
            } catch (const CoreData::Database::LockHeld&) {
                throw;
            } catch (...) {
                refused.push_back({record, DescribeCurrentException(), false});
            }
        }
        Run("COMMIT");
        begun = false;
    } catch (...) {
        const std::string cause = DescribeCurrentException();
        if (begun)
            RollBack();
        NoteReplacement();
        storeRefuses = true;
        for (const auto& record : records)
            if (record->IsUnwritten())
                record->NotWritten(cause, false);
        ScheduleRetry();
        return;
    }
    storeRefuses = written.empty() && !refused.empty();
    for (const auto& record : written)
        record->Written();
    for (const auto& row : refused)
        row.record->NotWritten(row.cause, row.missing);
    if (!refused.empty())
        ScheduleRetry();
    if (!written.empty())
        SayNewFileWritten();
}

void ConfigurationDatabase::LookForANewFile()
{
    // The database opens a file that took the store's place at its next statement.
    try {
        StatementGuard look(*database, "SELECT 1");
        look.Finalize();
    } catch (...) {
        // Logged by the database; the rows' writes meet it too.
    }
    NoteReplacement();
}

void ConfigurationDatabase::NoteReplacement()
{
    // Looking at one file may find another in its place.
    for (int looks = 0; looks < 3 && database->Replacements() != replacementsSeen; ++looks) {
        const unsigned replacements = database->Replacements();
        if (!LookAtNewFile())
            return;
        replacementsSeen = replacements;
    }
}

bool ConfigurationDatabase::LookAtNewFile()
{
    const std::string file = database->FileOf("main");
    std::map<std::string, std::string> rows;
    std::string notAStore;
    try {
        QuietErrors quiet(*database);
        if (auto values = TextsById("sysvar", "value"))
            rows = std::move(*values);
        else
            notAStore = "it has no table sysvar";
    } catch (const CoreData::Database::LockHeld&) {
        // Looked at once another connection lets go of it.
        return false;
    } catch (...) {
        notAStore = DescribeCurrentException();
    }

    // What the rows of the new file hold is what the records have to bring about:
    // a row that holds another value than its record (an older copy) is written
    // again, a row that is missing keeps its record's value unwritten.
    newFileUnsaid = true;
    std::string lacking;
    std::size_t lackingCount = 0;
    for (const auto& record : records) {
        auto row = rows.find(record->GetId());
        if (row == rows.end()) {
            lacking += (lackingCount++ == 0 ? "" : ", ") + record->GetId();
            if (record->StoresValue())
                record->FoundRow(std::nullopt);
        } else if (record->StoresValue()) {
            record->FoundRow(row->second);
        }
    }
    const std::string replaced = file + " was replaced while it was served";
    if (!notAStore.empty()) {
        kit::Log::Error(replaced + " by a file that is no store (" + notAStore + "): nothing is written to it, and " +
                        "the values of its " + std::to_string(records.size()) + " rows are kept until a store is " +
                        "back at " + file);
    } else if (lackingCount > 0) {
        kit::Log::Error(replaced + ": the new file has no row for " + lacking +
                        (lackingCount == 1 ? "; its value is kept until it has" : "; their values are kept until it has them"));
    } else if (UnwrittenRows() == 0) {
        kit::Log::Notice(replaced + ": the new file holds every row's value");
    }
    if (UnwrittenRows() > 0) {
        ScheduleRetry();
        PassSoon();
    }
    return true;
}

void ConfigurationDatabase::SayNewFileWritten()
{
    if (!newFileUnsaid)
        return;
    newFileUnsaid = false;
    kit::Log::Notice(database->FileOf("main") + " was replaced while it was served: the new file is written from now on");
}

void ConfigurationDatabase::ReportSafeWhenDone()
{
    if (!shutdownWaits || !wholeChecked)
        return;
    const std::size_t unwritten = UnwrittenRows();
    if (unwritten > 0 || missed) {
        if (!waitReported)
            kit::Log::Notice("\"HoarvendShutdown\" waits until the store has taken every row; not written yet: " +
                             std::to_string(unwritten) + (missed ? ", and dropped changes are not read yet" : ""));
        waitReported = true;
        return;
    }
    shutdownWaits = false;
    try {
        Factory::latest()->Get<bool>("HoarvendShutdown")->Write(true);
    } catch (const std::exception& e) {
        kit::Log::Error(std::string("Reporting the store safe through HoarvendShutdown failed: ") + e.what());
    }
}

std::shared_ptr<DatumRecord> ConfigurationDatabase::FindRecord(const std::string& id) const
{
    for (const auto& record : records)
        if (record->GetId() == id)
            return record;
    return nullptr;
}

void ConfigurationDatabase::FlushDelayed()
{
    // A record whose value cannot be converted keeps it pending; the others
    // are written all the same.
    deferWrites = true;
    for (const auto& record : records) {
        if (record->PolicyKind() != static_cast<int>(CommitPolicyKind::Delayed))
            continue;
        try {
            record->Flush();
        } catch (...) {
            kit::Log::Error("OnShutdownChanged(): flushing " + record->GetId() + " failed: " + DescribeCurrentException());
        }
    }
    deferWrites = false;
}

void ConfigurationDatabase::OnShutdownChanged(bool finalPhase)
{
    // Changes that the bus dropped are taken before the delayed rows are
    // written. Should that fail, the retry every second takes them first. The
    // delayed rows are written with the unwritten ones, in one transaction.
    TakeValuesAgain();
    FlushDelayed();
    if (finalPhase && !shutdownWaits) {
        databaseFileCommand->changed = nullptr;
        shutdown0Active->changed = nullptr;
        shutdown3Active->changed = nullptr;
        shutdownWaits = true;
        finalPhaseCame = true;
        // A change the data store acknowledged before this phase may be lost on
        // its way, and the gap shows only with a later number: the data store is
        // asked for the number of its last change, and every change up to it has
        // to be here, or read again, before the store is safe.
        if (checkWhole) {
            wholeChecked = false;
            checkWhole([this] { OnCheckedWhole(); });
        }
    }
    // The store is safe only once it holds every value the data store has
    // acknowledged: while a row is refused, the retry every second goes on, and
    // the pass that writes the last one reports the shutdown.
    WriteUnwritten();
}

void ConfigurationDatabase::ProcessDatabaseFileCommand(FileCommand command)
{
    switch (command.TransferType) {
    case 1:
    case 5:
    case 7:
        ExportDatabase(command.Filename);
        break;
    case 2:
        ImportDatabase(command.Filename, {2, 1});
        break;
    case 3:
    case 4:
        ImportDatabase(command.Filename, {2, 1, 0, 3});
        break;
    case 6:
        ImportDatabase(command.Filename, {2, 1, 0, 3, 4});
        break;
    default:
        kit::Log::Error("ProcessDatabaseFileCommand(): Unrecognized TransferType:" + std::to_string(command.TransferType) +
                        " Filename: " + command.Filename + ".\n");
        break;
    }
}

void ConfigurationDatabase::Run(const std::string& sql)
{
    StatementGuard statement(*database, sql);
    database->ExecuteStatement(statement.Handle());
    statement.Finalize();
}

void ConfigurationDatabase::Attach(const std::string& file, const std::string& alias)
{
    // The name is bound, so a quote in it is part of the name.
    StatementGuard attach(*database, "ATTACH DATABASE ? AS " + alias);
    database->BindText(1, file, attach.Handle());
    database->ExecuteStatement(attach.Handle());
    attach.Finalize();
    // SQLite takes the empty name for a temporary database and ":memory:" (or a
    // URI of mode memory) for one in memory: no file, so nothing would be kept.
    if (database->FileOf(alias).empty())
        throw std::runtime_error("\"" + file + "\" names no database file");
}

bool ConfigurationDatabase::IsAttached(const std::string& alias)
{
    // The pragma itself, unlike the table-valued pragma_database_list, answers also
    // while another connection holds the store: a command that met the held store
    // detaches its file all the same.
    StatementGuard list(*database, "PRAGMA database_list");
    bool attached = false;
    while (!attached && database->Step(list.Handle()))
        attached = database->GetText(1, list.Handle()).Value() == alias;
    list.Finalize();
    return attached;
}

void ConfigurationDatabase::DetachIfAttached(const std::string& alias)
{
    try {
        if (IsAttached(alias))
            Run("DETACH DATABASE " + alias);
    } catch (...) {
        // Already logged by the database; the command's own failure goes on.
    }
}

void ConfigurationDatabase::ExportDatabase(const std::string& file)
{
    kit::Log::Notice("ConfigurationDatabase::ExportDatabase - " + file);
    try {
        Attach(file, "target");
        std::vector<std::string> tables;
        {
            // The note of an import under way belongs to this store alone.
            StatementGuard schema(*database, std::string("SELECT tbl_name, sql FROM main.sqlite_master ") +
                                                 "WHERE type = 'table' AND tbl_name != '" + PendingImportTable + "'");
            while (database->Step(schema.Handle())) {
                tables.push_back(database->GetText(0, schema.Handle()).Value());
                Run(ReplaceAll(database->GetText(1, schema.Handle()).Value(), "CREATE TABLE ",
                               "CREATE TABLE IF NOT EXISTS target."));
            }
            schema.Finalize();
        }
        for (const auto& table : tables) {
            std::string name = QuotedIdentifier(table);
            Run("INSERT OR REPLACE INTO target." + name + " SELECT * FROM main." + name + " ");
        }
        Run("DETACH DATABASE target");
    } catch (...) {
        kit::Log::Error("ConfigurationDatabase::ExportDatabase - " + file + " failed: " + DescribeCurrentException());
        DetachIfAttached("target");
        ReportTransfer(false);
        throw;
    }
    ReportTransfer(true);
}

void ConfigurationDatabase::ImportDatabase(const std::string& file, const std::vector<int>& categories)
{
    imported.clear();
    importing.clear();
    bool begun = false;
    bool committed = false;
    // The items handed their value so far, the one that failed included.
    std::size_t tried = 0;
    try {
        Attach(file, "source");
        // The rows of one import reach the file together or not at all, beside a
        // note of what each held before. Only then are the items given their
        // values: should the daemon end on the way, the rows hold the import
        // whole, and the next start hands the data store what it did not take
        // (LoadDatabase).
        Run("BEGIN");
        begun = true;
        Run(std::string("CREATE TABLE IF NOT EXISTS ") + PendingImportTable + " (id TEXT PRIMARY KEY, previous TEXT)");
        Run(std::string("DELETE FROM ") + PendingImportTable);
        std::string list;
        for (int category : categories)
            list += (list.empty() ? "" : ",") + std::to_string(category);
        {
            StatementGuard copy(*database, std::string("SELECT source.sysvar.id, source.sysvar.value ") +
                                               "FROM source.sysvar INNER JOIN main.sysvar " +
                                               " ON source.sysvar.id = main.sysvar.id " +
                                               " AND source.sysvar.value != main.sysvar.value " +
                                               "WHERE main.sysvar.category IN (" + list + ")");
            while (database->Step(copy.Handle())) {
                std::string id = database->GetText(0, copy.Handle()).Value();
                std::string value = database->GetText(1, copy.Handle()).Value();
                auto record = RecordForStep(id);
                if (record)
                    Store(record, value);
            }
            copy.Finalize();
        }
        ApplyLegacyConversions();
        for (const auto& change : imported)
            NotePending(change.record->GetId(), change.held.text);
        Run("COMMIT");
        begun = false;
        committed = true;
        for (const auto& change : imported) {
            importing = "row " + change.record->GetId();
            ++tried;
            change.record->SetFromText(change.record->GetValueText());
        }
        importing.clear();
        imported.clear();
        ForgetPendingImport();
    } catch (...) {
        importFailure = file + " failed" + (importing.empty() ? std::string() : " at " + importing) + ": " +
                        DescribeCurrentException();
        bool kept = true;
        if (committed)
            kept = UndoImport(tried);
        else
            PutBackImported(begun);
        kit::Log::Error("ConfigurationDatabase::ImportDatabase - " + importFailure +
                        (kept ? "; every row is kept as it was"
                              : "; the rows could not be put back and keep the import, which the next start hands to "
                                "the data store"));
        DetachIfAttached("source");
        ReportTransfer(false);
        throw;
    }
    DetachIfAttached("source");
    ReportTransfer(true);
}

void ConfigurationDatabase::PutBackImported(bool rollBack)
{
    if (rollBack)
        RollBack();
    for (const auto& change : imported)
        change.record->PutBack(change.held);
    imported.clear();
}

bool ConfigurationDatabase::UndoImport(std::size_t tried)
{
    // The rows first, noting the imported values as what the data store may
    // hold, so that an end before the items are back still finds them.
    try {
        QuietErrors quiet(*database);
        Run("BEGIN");
        Run(std::string("DELETE FROM ") + PendingImportTable);
        for (const auto& change : imported) {
            WriteRow(change.record->GetId(), change.held.text);
            NotePending(change.record->GetId(), change.record->GetValueText());
        }
        Run("COMMIT");
    } catch (...) {
        RollBack();
        kit::Log::Error("ConfigurationDatabase::ImportDatabase - putting the rows back failed: " +
                        DescribeCurrentException());
        // The import stands, as the rows have it: the items not reached yet get
        // their values as far as the data store takes them.
        for (std::size_t i = tried; i < imported.size(); ++i) {
            try {
                imported[i].record->SetFromText(imported[i].record->GetValueText());
            } catch (...) {
            }
        }
        imported.clear();
        return false;
    }
    bool itemsBack = true;
    for (std::size_t i = 0; i < imported.size(); ++i) {
        const Imported& change = imported[i];
        change.record->PutBack(DatumRecord::Held{change.held.text, change.held.text});
        if (i >= tried)
            continue;
        try {
            change.record->SetFromText(change.held.text);
        } catch (...) {
            itemsBack = false;
            kit::Log::Error("ConfigurationDatabase::ImportDatabase - putting back " + change.record->GetId() +
                            " failed: " + DescribeCurrentException() + "; the next start gives it its row's value");
        }
    }
    imported.clear();
    if (itemsBack)
        ForgetPendingImport();
    return true;
}

void ConfigurationDatabase::NotePending(const std::string& id, const std::string& previous)
{
    StatementGuard note(*database, std::string("INSERT OR REPLACE INTO ") + PendingImportTable +
                                       " (id, previous) VALUES (?, ?)");
    database->BindText(1, id, note.Handle());
    database->BindText(2, previous, note.Handle());
    database->ExecuteStatement(note.Handle());
    note.Finalize();
}

void ConfigurationDatabase::ForgetPendingImport()
{
    try {
        Run(std::string("DELETE FROM ") + PendingImportTable);
    } catch (...) {
        // Logged by the database. The next start compares those items with their
        // rows once more, and finds nothing to hand on.
    }
}

std::map<std::string, std::string> ConfigurationDatabase::PendingImport()
{
    return TextsById(PendingImportTable, "previous").value_or(std::map<std::string, std::string>());
}

std::optional<std::map<std::string, std::string>> ConfigurationDatabase::TextsById(const std::string& table,
                                                                                   const std::string& column)
{
    {
        StatementGuard exists(*database, "SELECT 1 FROM main.sqlite_master WHERE type = 'table' AND name = ?");
        database->BindText(1, table, exists.Handle());
        const bool found = database->Step(exists.Handle());
        exists.Finalize();
        if (!found)
            return std::nullopt;
    }
    std::map<std::string, std::string> texts;
    StatementGuard rows(*database, "SELECT id, " + column + " FROM main." + table);
    while (database->Step(rows.Handle())) {
        auto id = database->GetText(0, rows.Handle());
        auto text = database->GetText(1, rows.Handle());
        if (!id.IsNull())
            texts[id.Value()] = text.IsNull() ? std::string() : text.Value();
    }
    rows.Finalize();
    return texts;
}

void ConfigurationDatabase::ReportTransfer(bool successful)
{
    try {
        transferSuccessful->Write(successful);
    } catch (const std::exception& e) {
        kit::Log::Error(std::string("Reporting the file command's outcome through TransferSuccessful failed: ") +
                        e.what());
    }
}

std::shared_ptr<DatumRecord> ConfigurationDatabase::RecordForStep(const std::string& id) const
{
    auto record = FindRecord(id);
    if (!record)
        kit::Log::Notice("ConfigurationDatabase: no record for " + id + ", its value is not imported");
    return record;
}

void ConfigurationDatabase::Store(const std::shared_ptr<DatumRecord>& record, const std::string& text)
{
    importing = "row " + record->GetId();
    auto noted = std::find_if(imported.begin(), imported.end(),
                              [&](const Imported& change) { return change.record == record; });
    if (noted == imported.end())
        imported.push_back(Imported{record, record->GetHeld()});
    record->CommitOrRestore(text);
    importing.clear();
}

void ConfigurationDatabase::SetWhenDifferent(const std::string& id, const std::string& text)
{
    auto record = RecordForStep(id);
    if (record && record->GetValueText() != text)
        Store(record, text);
}

bool ConfigurationDatabase::QueryLegacyValue(const std::string& sql, std::string& value)
{
    StatementGuard query(*database, sql);
    bool found = database->Step(query.Handle());
    if (found)
        value = database->GetText(1, query.Handle()).Value();
    query.Finalize();
    return found;
}

void ConfigurationDatabase::ApplyLegacyConversions()
{
    std::string value;

    // One event logging mode became a wired and a wireless one.
    if (QueryLegacyValue("SELECT * FROM source.sysvar WHERE id = 'Config_EventLoggingMode' AND type = 'int32';", value)) {
        kit::Log::Notice("Manually updating the event logging settings...");
        if (value == "3") {
            SetWhenDifferent("Config_WiredEventLoggingMode", "0");
            SetWhenDifferent("Config_WirelessEventLoggingMode", "1");
        } else {
            SetWhenDifferent("Config_WiredEventLoggingMode", value);
            SetWhenDifferent("Config_WirelessEventLoggingMode", "0");
        }
    }

    // The driver id flag became a mode.
    if (QueryLegacyValue("SELECT * FROM source.sysvar WHERE id = 'Config_DriverIDEnabled' AND type = 'bool';", value)) {
        kit::Log::Notice("Manually updating the driver id setting...");
        SetWhenDifferent("Config_DriverIDMode", value);
    }

    // The sensor list moved to a new name.
    if (QueryLegacyValue(
            "SELECT * FROM source.sysvar WHERE id = 'Config_LinearAnalogSensors' AND type = 'linear_analog_sensors';",
            value)) {
        kit::Log::Notice("Manually transferring the linear analog sensor settings...");
        SetWhenDifferent("Config_LinearAnalogSensors_V", value);
    }

    // Alarm levels above the highest current level are clamped to it.
    const std::string limitText = std::to_string(AlarmLevelLimit);
    {
        StatementGuard levels(*database, "SELECT * FROM source.sysvar WHERE id LIKE '%AlarmLevel' AND type = 'int32';");
        while (database->Step(levels.Handle())) {
            std::string id = database->GetText(0, levels.Handle()).Value();
            importing = "row " + id;
            if (std::stoi(database->GetText(1, levels.Handle()).Value()) <= AlarmLevelLimit) {
                importing.clear();
                continue;
            }
            auto record = RecordForStep(id);
            if (record)
                Store(record, limitText);
        }
        levels.Finalize();
    }

    // The same for every level of the warning alarm level map.
    std::string id;
    StringIntMap levels;
    {
        StatementGuard query(*database,
                             "SELECT * FROM source.sysvar WHERE id = 'XMLWarningAlarmLevels' AND type = 'string_int_map';");
        if (!database->Step(query.Handle()))
            return;
        id = database->GetText(0, query.Handle()).Value();
        levels = ValueConverter<StringIntMap>().FromText(database->GetText(1, query.Handle()).Value());
        query.Finalize();
    }
    bool clamped = false;
    for (auto& entry : levels) {
        if (entry.second > AlarmLevelLimit) {
            entry.second = AlarmLevelLimit;
            clamped = true;
        }
    }
    if (!clamped)
        return;
    auto record = RecordForStep(id);
    if (record)
        Store(record, ValueConverter<StringIntMap>().ToText(levels));
}

void ConfigurationDatabase::ProcessUpgradeFile()
{
    const std::string path = kit::Settings::Path("/8350/etc/upgrade.config");
    if (access(path.c_str(), F_OK) != 0)
        return;
    // A failed import has left every row as it was and stops the start, naming the
    // file and the row; the file stays and is tried again at the next start. The import
    // begins once no other program holds the store (its commit waits for every reader
    // to go) or the file, and begins again should one have taken either meanwhile.
    for (bool imported = false; !imported;) {
        if (WaitWhileHeld(database->FileOf("main"), [this] { Run("BEGIN EXCLUSIVE"); }))
            RollBack();
        WaitWhileHeld(path, [this, &path] {
            Attach(path, "upgrade");
            try {
                ReadSchema("upgrade");
            } catch (...) {
                DetachIfAttached("upgrade");
                throw;
            }
            DetachIfAttached("upgrade");
        });
        importFailure.clear();
        try {
            ProcessDatabaseFileCommand(FileCommand{6, path});
            imported = true;
        } catch (const CoreData::Database::LockHeld&) {
        } catch (...) {
            if (importFailure.empty())
                throw;
            throw std::runtime_error("The upgrade file " + importFailure + "; every row is kept as it was");
        }
    }
    if (unlink(path.c_str()) != 0)
        throw std::runtime_error("Deleting " + path + ": " + std::strerror(errno));
}
