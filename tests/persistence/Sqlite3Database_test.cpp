#include "persistence/Sqlite3Database.h"
#include "persistence/StatementGuard.h"

#include "StoreFile.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>
#include <syslog.h>
#include <unistd.h>

namespace {

using CoreData::Database::Sqlite3Database;
using CoreData::Database::StatementGuard;
using CoreData::Database::StatementHandle;
using coredata::test::LogCapture;
using coredata::test::TempDir;

// The message of the exception the call raises; fails the test when none is raised.
template <typename Exception, typename Call>
std::string MessageOf(Call call)
{
    try {
        call();
    } catch (const Exception& e) {
        return e.what();
    }
    ADD_FAILURE() << "no exception raised";
    return std::string();
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

class Sqlite3DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_unique<Sqlite3Database>(dir.File("store.db"), true);
        db->Exec("CREATE TABLE t (id TEXT PRIMARY KEY, value TEXT, n INTEGER, d REAL)");
    }

    void Insert(const std::string& id, int n)
    {
        StatementGuard insert(*db, "INSERT INTO t (id, n) VALUES (?, ?)");
        db->BindText(1, id, insert.Handle());
        db->BindInt(2, n, insert.Handle());
        db->ExecuteStatement(insert.Handle());
    }

    int Count()
    {
        StatementGuard count(*db, "SELECT count(*) FROM t");
        EXPECT_TRUE(db->Step(count.Handle()));
        return db->GetInt(0, count.Handle()).Value();
    }

    TempDir dir;
    LogCapture log;
    std::unique_ptr<Sqlite3Database> db;
};

TEST_F(Sqlite3DatabaseTest, HandsOutHandlesLastInFirstOut)
{
    StatementHandle first = db->Prepare("SELECT 1");
    EXPECT_EQ(first, 32u);
    EXPECT_EQ(db->Prepare("SELECT 2"), 31u);
    db->Finalize(first);
    EXPECT_EQ(db->Prepare("SELECT 3"), 32u);
    db->Finalize(32);
    db->Finalize(31);
}

TEST_F(Sqlite3DatabaseTest, ThirtyFourthPrepareFindsThePoolEmpty)
{
    for (int i = 0; i < 33; ++i)
        db->Prepare("SELECT 1");
    log.Clear();
    std::string message = MessageOf<std::runtime_error>([&] { db->Prepare("SELECT 1"); });
    EXPECT_TRUE(StartsWith(message, "FindNextOpenStatement(): All statements used!: ")) << message;

    auto lines = log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(StartsWith(lines[0], "FindNextOpenStatement(): All statements used!: ")) << lines[0];
    EXPECT_TRUE(StartsWith(lines[1], "FindNextOpenStatement(): All statements used!:    SQLite3 errcode: ")) << lines[1];
    EXPECT_EQ(lines[2], "FindNextOpenStatement(): All statements used!:    Actual sqlite3 function return code: -1 "
                        "(NOT_LISTED_ERROR_CODE)");

    // One statement given back makes room again; the rest are finalized by the destructor.
    db->Finalize(0);
    EXPECT_EQ(db->Prepare("SELECT 1"), 0u);
}

TEST_F(Sqlite3DatabaseTest, StepsThroughRowsAndExecuteStatementRefusesARow)
{
    Insert("a", 1);
    Insert("b", 2);
    StatementGuard select(*db, "SELECT id FROM t ORDER BY id");
    EXPECT_TRUE(db->Step(select.Handle()));
    EXPECT_EQ(db->GetText(0, select.Handle()).Value(), "a");
    EXPECT_EQ(db->DataCount(select.Handle()), 1);
    EXPECT_TRUE(db->Step(select.Handle()));
    EXPECT_FALSE(db->Step(select.Handle()));
    EXPECT_EQ(db->DataCount(select.Handle()), 0);
    EXPECT_TRUE(log.Lines().empty());

    db->Reset(select.Handle());
    log.Clear();
    std::string message = MessageOf<std::runtime_error>([&] { db->ExecuteStatement(select.Handle()); });
    const std::string context = "The statement gave a result row where it was to give none";
    EXPECT_EQ(message, context + ": another row available");
    auto lines = log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], context + ": another row available");
    EXPECT_EQ(lines[2], context + ":    Actual sqlite3 function return code: 100 (SQLITE_ROW)");
}

TEST_F(Sqlite3DatabaseTest, ColumnReadsTellNullFromEmpty)
{
    db->Exec("INSERT INTO t VALUES ('empty', '', 0, 0.0), ('null', NULL, NULL, NULL), ('full', 'x y', -7, 2.5)");
    struct Case {
        const char* id;
        bool isNull;
        std::string text;
        int n;
        double d;
    } cases[] = {
        {"empty", false, "", 0, 0.0},
        {"null", true, "", 0, 0.0},
        {"full", false, "x y", -7, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        StatementGuard select(*db, "SELECT value, n, d FROM t WHERE id = ?");
        db->BindText(1, c.id, select.Handle());
        ASSERT_TRUE(db->Step(select.Handle()));
        auto text = db->GetText(0, select.Handle());
        auto n = db->GetInt(1, select.Handle());
        auto d = db->GetDouble(2, select.Handle());
        EXPECT_EQ(text.IsNull(), c.isNull);
        EXPECT_EQ(n.IsNull(), c.isNull);
        EXPECT_EQ(d.IsNull(), c.isNull);
        if (c.isNull) {
            EXPECT_THROW(text.Value(), std::logic_error);
            continue;
        }
        EXPECT_EQ(text.Value(), c.text);
        EXPECT_EQ(n.Value(), c.n);
        EXPECT_EQ(d.Value(), c.d);
    }
}

TEST_F(Sqlite3DatabaseTest, BoundTextIsDataNotSql)
{
    const std::string hostile = "x'); DROP TABLE t; --";
    Insert(hostile, 3);
    StatementGuard update(*db, "UPDATE t SET value = ? WHERE id = ?");
    db->BindText(1, "it's \"quoted\"", update.Handle());
    db->BindText(2, hostile, update.Handle());
    db->ExecuteStatement(update.Handle());

    StatementGuard select(*db, "SELECT value, d FROM t WHERE id = ?");
    db->BindText(1, hostile, select.Handle());
    ASSERT_TRUE(db->Step(select.Handle()));
    EXPECT_EQ(db->GetText(0, select.Handle()).Value(), "it's \"quoted\"");
    EXPECT_EQ(Count(), 1);
}

TEST_F(Sqlite3DatabaseTest, BindsRebindAfterResetAndClear)
{
    StatementGuard select(*db, "SELECT ?, ?, ?");
    db->BindText(1, "a", select.Handle());
    db->BindInt(2, 5, select.Handle());
    db->BindDouble(3, 0.25, select.Handle());
    ASSERT_TRUE(db->Step(select.Handle()));
    EXPECT_EQ(db->GetText(0, select.Handle()).Value(), "a");
    EXPECT_EQ(db->GetInt(1, select.Handle()).Value(), 5);
    EXPECT_EQ(db->GetDouble(2, select.Handle()).Value(), 0.25);

    db->ResetAndClearBindings(select.Handle());
    ASSERT_TRUE(db->Step(select.Handle()));
    EXPECT_TRUE(db->GetText(0, select.Handle()).IsNull());
    EXPECT_TRUE(db->GetInt(1, select.Handle()).IsNull());
}

TEST_F(Sqlite3DatabaseTest, ParameterZeroIsRefusedBeforeSqlite)
{
    StatementGuard select(*db, "SELECT ?");
    const std::function<void()> binds[] = {
        [&] { db->BindText(0, "x", select.Handle()); },
        [&] { db->BindInt(0, 1, select.Handle()); },
        [&] { db->BindDouble(-1, 1.0, select.Handle()); },
    };
    for (const auto& bind : binds)
        EXPECT_EQ(MessageOf<std::invalid_argument>(bind), "index must be greater than zero.");
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Sqlite3DatabaseTest, ParameterOutOfRangeIsReported)
{
    StatementGuard select(*db, "SELECT ?");
    std::string message = MessageOf<std::runtime_error>([&] { db->BindInt(2, 1, select.Handle()); });
    EXPECT_TRUE(StartsWith(message, "Error while executing sqlite3_bind_int(): ")) << message;
    auto lines = log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(StartsWith(lines[2], "Error while executing sqlite3_bind_int():    Actual sqlite3 function return code: 25 "
                                     "(SQLITE_RANGE)"))
        << lines[2];
}

TEST_F(Sqlite3DatabaseTest, FailedStepIsReportedOnceWithItsCodes)
{
    Insert("a", 1);
    log.Clear();
    std::string message = MessageOf<std::runtime_error>([&] { Insert("a", 2); });
    EXPECT_TRUE(StartsWith(message, "Running the statement failed: UNIQUE constraint failed")) << message;
    // Three lines: the guard's finalize does not report the same failure again.
    auto lines = log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Running the statement failed:    SQLite3 errcode: 19 (SQLITE_CONSTRAINT)");
    EXPECT_EQ(lines[2], "Running the statement failed:    Actual sqlite3 function return code: 19 "
                        "(SQLITE_CONSTRAINT)");

    StatementGuard step(*db, "INSERT INTO t (id) VALUES ('a')");
    log.Clear();
    message = MessageOf<std::runtime_error>([&] { db->Step(step.Handle()); });
    EXPECT_TRUE(StartsWith(message, "Error while executing sqlite3_step(): UNIQUE constraint failed")) << message;
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 3u);
}

TEST_F(Sqlite3DatabaseTest, FailedStatementsNeverUseUpThePool)
{
    Insert("a", 1);
    for (int i = 0; i < 40; ++i) {
        EXPECT_THROW(db->Prepare("SELEKT nothing"), std::runtime_error);
        EXPECT_THROW(Insert("a", i), std::runtime_error);
        EXPECT_THROW(db->Exec("INSERT INTO missing VALUES (1)"), std::runtime_error);
    }
    Insert("b", 2);
    EXPECT_EQ(Count(), 2);
    // Nothing was left prepared: the next handle is the first one again.
    StatementHandle handle = db->Prepare("SELECT 1");
    EXPECT_EQ(handle, 32u);
    db->Finalize(handle);
}

TEST_F(Sqlite3DatabaseTest, PrepareFailureIsReported)
{
    std::string message = MessageOf<std::runtime_error>([&] { db->Prepare("SELECT * FROM missing"); });
    EXPECT_EQ(message, "Error while executing sqlite3_prepare_v2(): no such table: missing");
    auto lines = log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Error while executing sqlite3_prepare_v2(): no such table: missing");
    EXPECT_EQ(lines[1], "Error while executing sqlite3_prepare_v2():    SQLite3 errcode: 1 (SQLITE_ERROR)");
    EXPECT_EQ(lines[2], "Error while executing sqlite3_prepare_v2():    Actual sqlite3 function return code: 1 (SQLITE_ERROR)");
}

TEST_F(Sqlite3DatabaseTest, LoggedTextsAreNotFormats)
{
    EXPECT_THROW(db->Exec("SELECT * FROM \"%s%n%d\""), std::runtime_error);
    auto lines = log.Texts(LOG_ERR);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Error while executing sqlite3_exec(): no such table: %s%n%d");
}

TEST_F(Sqlite3DatabaseTest, UnpreparedHandleIsRefused)
{
    StatementHandle handle = db->Prepare("SELECT 1");
    db->Finalize(handle);
    EXPECT_THROW(db->Step(handle), std::invalid_argument);
    EXPECT_THROW(db->Finalize(handle), std::invalid_argument);
    EXPECT_THROW(db->GetText(0, 5), std::invalid_argument);
    EXPECT_EQ(db->Prepare("SELECT 1"), handle);
}

TEST_F(Sqlite3DatabaseTest, DestructorFinalizesOpenStatementsAndReleasesTheFile)
{
    Insert("a", 1);
    Insert("b", 2);
    StatementHandle select = db->Prepare("SELECT id FROM t");
    ASSERT_TRUE(db->Step(select)); // holds a read lock while the statement is open
    db->Prepare("SELECT 1");
    db.reset();
    EXPECT_FALSE(log.Contains("sqlite3_close"));

    // Were the reading statement still alive, this write would meet the lock.
    Sqlite3Database other(dir.File("store.db"), false);
    other.Exec("DELETE FROM t");
}

// How many descriptors of this process are the file.
int DescriptorsOf(const std::string& path)
{
    struct stat file {};
    if (stat(path.c_str(), &file) != 0)
        return -1;
    int count = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat target {};
        if (stat(fd.path().c_str(), &target) == 0 && target.st_dev == file.st_dev && target.st_ino == file.st_ino)
            ++count;
    }
    return count;
}

// What the database holds until it is closed (the store's own lock, a descriptor of the
// store) goes after SQLite has closed the file, whoever lets go of the database last, and
// in the reverse order it was given (the lock taken last goes first).
TEST(Sqlite3DatabaseOpen, WhatItHoldsUntilClosedGoesAfterTheClose)
{
    TempDir dir;
    const std::string path = dir.File("store.db");
    auto db = std::make_shared<Sqlite3Database>(path, true);
    db->Exec("CREATE TABLE t (x)");
    int open = -1;
    std::vector<std::string> gone;
    db->HoldUntilClosed(std::shared_ptr<void>(nullptr, [&](void*) {
        open = DescriptorsOf(path);
        gone.push_back("first");
    }));
    db->HoldUntilClosed(std::shared_ptr<void>(nullptr, [&](void*) { gone.push_back("second"); }));
    ASSERT_EQ(DescriptorsOf(path), 1) << "SQLite's own";
    std::weak_ptr<Sqlite3Database> last = db;
    db.reset();
    EXPECT_TRUE(last.expired());
    EXPECT_EQ(open, 0) << "let go of before SQLite closed the file";
    EXPECT_EQ(gone, (std::vector<std::string>{"second", "first"}));
}

TEST(Sqlite3DatabaseOpen, CreateFlagDecidesAboutAMissingFile)
{
    TempDir dir;
    LogCapture log;
    const std::string path = dir.File("missing.db");
    std::string message = MessageOf<std::runtime_error>([&] { Sqlite3Database db(path, false); });
    EXPECT_EQ(message, "Error while executing sqlite3_open() on " + path + ": unable to open database file");
    auto lines = log.Texts(LOG_ERR);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Error while executing sqlite3_open() on " + path +
                            ":    Actual sqlite3 function return code: 14 (SQLITE_CANTOPEN)");
    EXPECT_FALSE(coredata::test::FileExists(path));

    {
        Sqlite3Database db(path, true);
        db.Exec("CREATE TABLE t (x)");
    }
    EXPECT_TRUE(coredata::test::FileExists(path));
    Sqlite3Database again(path, false);
    again.Exec("INSERT INTO t VALUES (1)");
}

TEST(Sqlite3DatabaseCodes, ResultCodeNames)
{
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {0, "SQLITE_OK"},          {1, "SQLITE_ERROR"},    {5, "SQLITE_BUSY"},      {14, "SQLITE_CANTOPEN"},
        {19, "SQLITE_CONSTRAINT"}, {21, "SQLITE_MISUSE"},  {25, "SQLITE_RANGE"},    {26, "SQLITE_NOTADB"},
        {27, "NOT_LISTED_ERROR_CODE"}, {28, "NOT_LISTED_ERROR_CODE"}, {99, "NOT_LISTED_ERROR_CODE"},
        {100, "SQLITE_ROW"},       {101, "SQLITE_DONE"},   {102, "NOT_LISTED_ERROR_CODE"},
        {SQLITE_CONSTRAINT_PRIMARYKEY, "NOT_LISTED_ERROR_CODE"}, {-1, "NOT_LISTED_ERROR_CODE"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sqlite3Database::ResultCodeName(c.code), c.name) << c.code;
}

TEST(Sqlite3DatabaseFunctions, CreateFunctionRegistersAScalar)
{
    TempDir dir;
    Sqlite3Database db(dir.File("f.db"), true);
    db.CreateFunction("twice", 1, SQLITE_UTF8, nullptr,
                      [](sqlite3_context* context, int, sqlite3_value** values) {
                          sqlite3_result_int(context, 2 * sqlite3_value_int(values[0]));
                      },
                      nullptr, nullptr);
    StatementGuard select(db, "SELECT twice(21)");
    ASSERT_TRUE(db.Step(select.Handle()));
    EXPECT_EQ(db.GetInt(0, select.Handle()).Value(), 42);

    LogCapture log;
    EXPECT_THROW(db.CreateFunction("bad", 1000, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr), std::runtime_error);
    EXPECT_TRUE(log.Contains("Error while executing sqlite3_create_function(): "));
}

// --- Opened read-write again ---------------------------------------------------

// A store opened while the right to write it is refused, the right given later.
class Sqlite3DatabaseReopenTest : public ::testing::Test {
protected:
    Sqlite3DatabaseReopenTest()
    {
        {
            Sqlite3Database made(path, true);
            made.Exec("CREATE TABLE t (id TEXT PRIMARY KEY)");
        }
        db = std::make_unique<Sqlite3Database>(path, true, [this] {
            ++asked;
            return mayWrite;
        });
    }

    // An insert of its own statement; false, with the message kept, when it fails.
    bool Insert(const std::string& id)
    {
        try {
            StatementGuard insert(*db, "INSERT INTO t (id) VALUES (?)");
            db->BindText(1, id, insert.Handle());
            db->ExecuteStatement(insert.Handle());
            return true;
        } catch (const std::runtime_error& e) {
            failure = e.what();
            return false;
        }
    }

    TempDir dir;
    std::string path = dir.File("store.db");
    LogCapture log;
    bool mayWrite = false;
    int asked = 0;
    std::unique_ptr<Sqlite3Database> db;
    std::string failure;
};

TEST_F(Sqlite3DatabaseReopenTest, ReadOnlyUntilTheRightIsGivenThenReadWriteWithItsPoolAndFunctions)
{
    EXPECT_TRUE(db->ReadOnly());
    EXPECT_FALSE(Insert("a"));
    EXPECT_EQ(failure, "Running the statement failed: attempt to write a readonly database");
    db->CreateFunction("twice", 1, SQLITE_UTF8, nullptr,
                       [](sqlite3_context* context, int, sqlite3_value** values) {
                           sqlite3_result_int(context, 2 * sqlite3_value_int(values[0]));
                       },
                       nullptr, nullptr);
    const StatementHandle kept = db->Prepare("SELECT 1");

    mayWrite = true;
    // Asked only while nothing uses the connection.
    const int askedBefore = asked;
    EXPECT_FALSE(Insert("b"));
    EXPECT_EQ(asked, askedBefore);
    db->Finalize(kept);
    // The pool goes on as it was: the handle given back last comes first.
    const StatementHandle select = db->Prepare("SELECT twice(21)");
    EXPECT_EQ(select, kept);
    EXPECT_FALSE(db->ReadOnly());
    ASSERT_TRUE(db->Step(select));
    EXPECT_EQ(db->GetInt(0, select).Value(), 42);
    db->Finalize(select);
    EXPECT_TRUE(Insert("c")) << failure;
    EXPECT_EQ(log.Texts(LOG_NOTICE), std::vector<std::string>{path + " takes writes again and is opened read-write"});
    EXPECT_EQ(log.Texts(LOG_ERR).size(), 6u) << "two failures of three lines each";

    // Read-write for good: the right is not asked again.
    const int askedWritable = asked;
    EXPECT_TRUE(Insert("d")) << failure;
    EXPECT_EQ(asked, askedWritable);
    Sqlite3Database reader(path, false);
    StatementGuard rows(reader, "SELECT group_concat(id) FROM t");
    ASSERT_TRUE(reader.Step(rows.Handle()));
    EXPECT_EQ(reader.GetText(0, rows.Handle()).Value(), "c,d");
}

// ATTACH opens a file with the flags of the connection: a file that is not there yet
// is made alike while the store is read-only and once it has been opened again.
TEST_F(Sqlite3DatabaseReopenTest, AttachesAndMakesNewFilesBeforeAndAfterItIsOpenedAgain)
{
    const auto attachNew = [&](const std::string& name) {
        try {
            db->Exec("ATTACH DATABASE '" + dir.File(name) + "' AS other");
            db->Exec("CREATE TABLE other.t (id TEXT)");
            db->Exec("DETACH DATABASE other");
            return true;
        } catch (const std::runtime_error& e) {
            failure = e.what();
            return false;
        }
    };
    EXPECT_TRUE(attachNew("before.db")) << failure;
    EXPECT_TRUE(db->ReadOnly());
    mayWrite = true;
    EXPECT_TRUE(Insert("a")) << failure;
    EXPECT_TRUE(attachNew("after.db")) << failure;
    ASSERT_TRUE(coredata::test::FileExists(dir.File("after.db")));
    Sqlite3Database made(dir.File("after.db"), false);
    StatementGuard tables(made, "SELECT count(*) FROM sqlite_master WHERE name = 't'");
    ASSERT_TRUE(made.Step(tables.Handle()));
    EXPECT_EQ(made.GetInt(0, tables.Handle()).Value(), 1);
}

// Another file renamed over the store's path while the store is open (a backup put
// back, an editor saving through a new file): SQLite lets nobody write the old file
// through the connection any more. The new file is opened at the first statement that
// finds nothing using the connection, also while another connection holds the old one,
// and written from then on; the old file keeps what it had, the pool goes on. The
// replacement is counted, and said by the caller, who knows what the file is to hold. A
// store that is gone with nothing in its place is not made anew.
TEST_F(Sqlite3DatabaseReopenTest, AFileRenamedOverTheStoreIsOpenedOnceNothingUsesTheConnection)
{
    mayWrite = true;
    ASSERT_TRUE(Insert("a")) << failure;
    {
        Sqlite3Database copy(dir.File("copy.db"), true);
        copy.Exec("CREATE TABLE t (id TEXT PRIMARY KEY)");
        copy.Exec("INSERT INTO t VALUES ('new')");
    }
    // A connection of its own that stays on the old file.
    coredata::test::StoreFile old(path, false);
    const StatementHandle kept = db->Prepare("SELECT 1");
    ASSERT_EQ(std::rename(dir.File("copy.db").c_str(), path.c_str()), 0);
    EXPECT_TRUE(db->Replaced());
    EXPECT_FALSE(Insert("b")) << "written while a statement was open";
    EXPECT_EQ(failure, "Running the statement failed: attempt to write a readonly database");
    old.Exec("BEGIN EXCLUSIVE");
    EXPECT_EQ(db->Replacements(), 0u);
    db->Finalize(kept);
    EXPECT_TRUE(Insert("c")) << failure;
    EXPECT_FALSE(db->Replaced());
    EXPECT_EQ(db->Replacements(), 1u);
    EXPECT_EQ(log.Texts(LOG_NOTICE), std::vector<std::string>{path + " takes writes again and is opened read-write"});

    const std::string ids = "SELECT group_concat(id) FROM (SELECT id FROM t ORDER BY id)";
    EXPECT_EQ(coredata::test::StoreFile(path, false).Rows(ids), std::vector<std::string>{"c,new"});
    old.Exec("COMMIT");
    EXPECT_EQ(old.Rows(ids), std::vector<std::string>{"a"});

    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_FALSE(Insert("d"));
    EXPECT_FALSE(coredata::test::FileExists(path)) << "a store that has gone was made anew";
}

// A file that is no database renamed over the store: it is opened all the same (what
// the connection can do with it, the caller finds out), and left for the next file
// renamed over it, the store put back.
TEST_F(Sqlite3DatabaseReopenTest, AFileThatIsNoDatabaseIsLeftForTheStorePutBack)
{
    mayWrite = true;
    ASSERT_TRUE(Insert("a")) << failure;
    ASSERT_EQ(std::rename(path.c_str(), dir.File("kept.db").c_str()), 0);
    coredata::test::WriteFile(dir.File("text"), "not a database\n");
    ASSERT_EQ(std::rename(dir.File("text").c_str(), path.c_str()), 0);
    EXPECT_FALSE(Insert("b"));
    EXPECT_EQ(failure, "Error while executing sqlite3_prepare_v2(): file is not a database");
    EXPECT_EQ(db->Replacements(), 1u);
    EXPECT_FALSE(Insert("b"));
    EXPECT_EQ(db->Replacements(), 1u);

    ASSERT_EQ(std::rename(dir.File("kept.db").c_str(), path.c_str()), 0);
    EXPECT_TRUE(Insert("c")) << failure;
    EXPECT_EQ(db->Replacements(), 2u);
    const std::string ids = "SELECT group_concat(id) FROM (SELECT id FROM t ORDER BY id)";
    EXPECT_EQ(coredata::test::StoreFile(path, false).Rows(ids), std::vector<std::string>{"a,c"});
}

// A replaced file is written only under the right to write it: while that is refused,
// the connection stays on the old file.
TEST_F(Sqlite3DatabaseReopenTest, AFileRenamedOverTheStoreIsOpenedOnlyWithTheRightToWrite)
{
    {
        Sqlite3Database copy(dir.File("copy.db"), true);
        copy.Exec("CREATE TABLE t (id TEXT PRIMARY KEY)");
    }
    ASSERT_EQ(std::rename(dir.File("copy.db").c_str(), path.c_str()), 0);
    EXPECT_FALSE(Insert("a"));
    EXPECT_TRUE(db->Replaced());
    mayWrite = true;
    EXPECT_TRUE(Insert("b")) << failure;
    EXPECT_FALSE(db->Replaced());
}

// The store is the file at the path served, as given: SQLite opens the file a link
// leads to, and watches that one, but whatever is put at the path (a file over the
// link, a link to another file, a link led elsewhere, a plain file back) is opened in
// its place at the next statement and written from then on, and the file is named by
// the path served, never by the file a link leads to.
TEST(Sqlite3DatabaseServedPath, IsTheFileAtThePathAsGivenWhateverIsPutThere)
{
    TempDir dir;
    const std::string path = dir.File("store.db");
    const auto make = [&](const std::string& name) {
        Sqlite3Database made(dir.File(name), true);
        made.Exec("CREATE TABLE t (id TEXT PRIMARY KEY)");
    };
    const auto ids = [](const std::string& file) {
        return coredata::test::StoreFile(file, false).Rows("SELECT group_concat(id) FROM (SELECT id FROM t ORDER BY id)");
    };
    const auto linkOver = [&](const std::string& target) {
        ASSERT_EQ(symlink(target.c_str(), dir.File("link").c_str()), 0);
        ASSERT_EQ(std::rename(dir.File("link").c_str(), path.c_str()), 0);
    };
    const auto renameOver = [&](const std::string& name) {
        ASSERT_EQ(std::rename(dir.File(name).c_str(), path.c_str()), 0);
    };
    for (const char* name : {"real.db", "copy.db", "other.db", "third.db", "plain.db"})
        make(name);
    ASSERT_EQ(symlink("real.db", path.c_str()), 0);
    Sqlite3Database db(path, false);
    EXPECT_EQ(db.FileOf("main"), path);
    db.Exec("INSERT INTO t VALUES ('first')");

    const struct {
        const char* name;
        std::function<void()> put;
        const char* id;
        // Where the row is found: the file the path leads to now.
        std::string file;
    } steps[] = {
        {"ACopyRenamedOverTheLink", [&] { renameOver("copy.db"); }, "a", path},
        {"ALinkToAnotherFileRenamedOverIt", [&] { linkOver("other.db"); }, "b", dir.File("other.db")},
        {"TheLinkLedToAThirdFile", [&] { linkOver("third.db"); }, "c", dir.File("third.db")},
        {"APlainFileBack", [&] { renameOver("plain.db"); }, "d", path},
    };
    unsigned replacements = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.put();
        EXPECT_TRUE(db.Replaced());
        db.Exec(std::string("INSERT INTO t VALUES ('") + step.id + "')");
        EXPECT_FALSE(db.Replaced());
        EXPECT_EQ(db.Replacements(), ++replacements);
        EXPECT_EQ(ids(step.file), std::vector<std::string>{step.id});
        EXPECT_EQ(db.FileOf("main"), path);
    }
    EXPECT_EQ(ids(dir.File("real.db")), std::vector<std::string>{"first"}) << "the file the link led to was written";
}

// Whatever belongs to the connection keeps it read-only until it has ended: a
// transaction, an attached database. What ends it then works on the connection
// it began on.
struct ConnectionUse {
    const char* name;
    const char* begin;
    const char* end;
};

void PrintTo(const ConnectionUse& use, std::ostream* out)
{
    *out << use.name;
}

class Sqlite3DatabaseInUseTest : public Sqlite3DatabaseReopenTest,
                                 public ::testing::WithParamInterface<ConnectionUse> {};

TEST_P(Sqlite3DatabaseInUseTest, IsNotOpenedAgainUntilTheUseHasEnded)
{
    const ConnectionUse& use = GetParam();
    db->Exec(std::string(use.begin) + " ");
    mayWrite = true;
    EXPECT_FALSE(Insert("a"));
    EXPECT_TRUE(db->ReadOnly());
    db->Exec(use.end);
    EXPECT_TRUE(Insert("b")) << failure;
    EXPECT_FALSE(db->ReadOnly());
}

const ConnectionUse ConnectionUses[] = {
    {"Transaction", "BEGIN", "ROLLBACK"},
    {"AttachedDatabase", "ATTACH DATABASE ':memory:' AS other", "DETACH DATABASE other"},
    {"TemporaryTable", "CREATE TEMP TABLE scratch (x)", "DROP TABLE temp.scratch"},
};

INSTANTIATE_TEST_SUITE_P(Sqlite3Database, Sqlite3DatabaseInUseTest, ::testing::ValuesIn(ConnectionUses),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
