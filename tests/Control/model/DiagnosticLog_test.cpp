/*
 * Tests a diagnostic log whose relative path is placed under the folder named by COREDATA_ROOT.
 * The fixture points that variable at a fresh temporary directory for each test. Each test opens
 * the log, writes rows through Stream and EndRow, closes it, and reads the file back. Writes
 * append to what the file already held, with one header per successful opening. Rows written while
 * closed, or while the file cannot be opened, are dropped.
 */
#include "Control/model/DiagnosticLog.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <iomanip>
#include <string>

namespace {

using coredata::test::FileExists;
using coredata::test::ReadFile;
using coredata::test::TempDir;

class DiagnosticLogTest : public ::testing::Test {
protected:
    // Members are built before the constructor body runs, so root already has its path when the
    // variable is set.
    DiagnosticLogTest() { setenv("COREDATA_ROOT", root.Path().c_str(), 1); }
    ~DiagnosticLogTest() override { unsetenv("COREDATA_ROOT"); }

    // The log never creates its folder, so tests that need the file call this first.
    void MakeLogFolder() { ASSERT_EQ(std::system(("mkdir -p " + root.Path() + "/8350/Logs").c_str()), 0); }

    TempDir root;
};

TEST_F(DiagnosticLogTest, AppendsUnderTheRootWithOneHeaderPerOpening)
{
    MakeLogFolder();
    coredata::test::WriteFile(root.Path() + "/8350/Logs/TestDiag", "kept\r\n");
    DiagnosticLog log("/8350/Logs/TestDiag");
    EXPECT_EQ(log.FilePath(), root.Path() + "/8350/Logs/TestDiag");
    log.Open("Head\r\n");
    log.Open("Head\r\n"); // already open: nothing
    log.Stream() << "Row:," << 1;
    log.EndRow("\r\n");
    // Rows reach the file at once.
    EXPECT_EQ(ReadFile(log.FilePath()), "kept\r\nHead\r\nRow:,1\r\n");
    log.Close();
    log.Stream() << "dropped";
    log.EndRow("\r\n");
    log.Open("Head\r\n");
    EXPECT_TRUE(log.IsOpen());
    log.Close();
    EXPECT_EQ(ReadFile(log.FilePath()), "kept\r\nHead\r\nRow:,1\r\nHead\r\n");
}

TEST_F(DiagnosticLogTest, FormatFlagsOutliveAReopening)
{
    MakeLogFolder();
    DiagnosticLog log("/8350/Logs/TestDiag");
    log.Open("");
    // The fixed and precision flags stay on the stream through Close and Open, so the later 200.0
    // prints as 200.00.
    log.Stream() << 200.0 << "," << std::fixed << std::setprecision(2) << 1.5;
    log.EndRow("\n");
    log.Close();
    log.Open("");
    log.Stream() << 200.0;
    log.EndRow("\n");
    log.Close();
    EXPECT_EQ(ReadFile(log.FilePath()), "200,1.50\n200.00\n");
}

TEST_F(DiagnosticLogTest, AFileThatCannotBeOpenedDropsEveryRowSilently)
{
    DiagnosticLog log("/8350/Logs/TestDiag"); // the folder does not exist
    log.Open("Head\r\n");
    EXPECT_FALSE(log.IsOpen());
    log.Stream() << "Row";
    log.EndRow("\r\n");
    log.Close();
    // Nothing was written, so no empty file was left behind.
    EXPECT_FALSE(FileExists(log.FilePath()));

    // Once the folder is there, the next opening works.
    MakeLogFolder();
    log.Open("Head\r\n");
    log.Stream() << "Row";
    log.EndRow("\r\n");
    log.Close();
    EXPECT_EQ(ReadFile(log.FilePath()), "Head\r\nRow\r\n");
}

} // namespace
