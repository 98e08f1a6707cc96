/*
 * Checks ReportFatalError, IsFatalSystemError and ThrowRuntimeError against a local store and a
 * captured log. Every ReportFatalError form writes true to "FatalSystemError" before it logs any
 * critical line. It writes again on each report, and it still logs when that write throws.
 * IsFatalSystemError treats a missing item as true, and ThrowRuntimeError puts "file:line
 * function" on the first line of what().
 */
#include "CoreData/FatalError.h"

#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <boost/format.hpp>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <syslog.h>
#include <vector>

namespace {

using coredata::test::LocalTestFactory;
using coredata::test::LogCapture;

// Each form sets the item first, then writes its critical lines.
TEST(ReportFatalError, SetsTheItemThenLogsCritical)
{
    // Each case has a name for the trace, one report to make and the critical lines expected in
    // order. The C-string case shows that the message is used as is: "bad 100%s" keeps its %s.
    struct Case {
        const char* name;
        std::function<void()> report;
        std::vector<std::string> lines;
    } cases[] = {
        {"message only", [] { ReportFatalError("SystemModuleList: Attempt to create another HubModule"); },
         {"FATAL ERROR: SystemModuleList: Attempt to create another HubModule"}},
        {"located, C string", [] { ReportFatalError("XML/ConfigParserHelper", 57, "static bool F(int&)", "bad 100%s"); },
         {"XML/ConfigParserHelper:57 static bool F(int&)", "FATAL ERROR: bad 100%s"}},
        {"located, string", [] { ReportFatalError("a.cpp", 1, "void f()", std::string("text")); },
         {"a.cpp:1 void f()", "FATAL ERROR: text"}},
        {"located, format", [] { ReportFatalError("b.cpp", 2, "void g()", boost::format("Node ID %1% of %2%") % 5 % "x"); },
         {"b.cpp:2 void g()", "FATAL ERROR: Node ID 5 of x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh factory and log for each case keep one report's writes and lines out of the next
        // case's counts.
        LocalTestFactory factory;
        auto flag = factory.Declare<bool>("FatalSystemError", false);
        LogCapture log;
        std::vector<std::size_t> linesWhenSet;
        // Recording the log size at the moment of the write turns the order into a number: {0}
        // means exactly one write, made before any line was logged.
        flag->changed = [&](CoreData::Datum<bool>&, const bool& value) {
            EXPECT_TRUE(value);
            linesWhenSet.push_back(log.Lines().size());
        };
        c.report();
        EXPECT_TRUE(flag->Read());
        EXPECT_EQ(linesWhenSet, std::vector<std::size_t>{0});
        EXPECT_EQ(log.Texts(LOG_CRIT), c.lines);
        // Equal totals show that nothing was logged at any other priority.
        EXPECT_EQ(log.Lines().size(), c.lines.size());
    }
}

// The second report writes the item again even though it already holds true, so every report
// notifies.
TEST(ReportFatalError, ReportingTwiceWritesTwice)
{
    LocalTestFactory factory;
    auto flag = factory.Declare<bool>("FatalSystemError", false);
    int notifications = 0;
    flag->changed = [&](CoreData::Datum<bool>&, const bool&) { ++notifications; };
    ReportFatalError("one");
    ReportFatalError("two");
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(factory.WriteCount("FatalSystemError"), 2u);
}

// The lines are not lost when the item cannot be set; the failure goes on.
TEST(ReportFatalError, LogsEvenWhenTheItemCannotBeSet)
{
    LocalTestFactory factory; // "FatalSystemError" never declared
    LogCapture log;
    // With the item never declared, the write fails with InvalidName, yet both lines are already
    // in the log.
    EXPECT_THROW(ReportFatalError("f.cpp", 3, "void h()", "lost?"), CoreData::Factory::InvalidName);
    EXPECT_EQ(log.Texts(LOG_CRIT), (std::vector<std::string>{"f.cpp:3 void h()", "FATAL ERROR: lost?"}));

    log.Clear();
    auto flag = factory.Declare<bool>("FatalSystemError", false);
    // A handler that throws makes the write fail; that exception leaves ReportFatalError
    // unchanged, and the line is still logged.
    flag->changed = [](CoreData::Datum<bool>&, const bool&) { throw std::runtime_error("store gone"); };
    EXPECT_THROW(ReportFatalError("plain"), std::runtime_error);
    EXPECT_EQ(log.Texts(LOG_CRIT), std::vector<std::string>{"FATAL ERROR: plain"});
}

// With nothing declared the call answers true; a value declared false is read back as false and
// left as it is.
TEST(IsFatalSystemError, DeclaresWithTrueAndKeepsAStoredValue)
{
    {
        LocalTestFactory factory;
        EXPECT_TRUE(IsFatalSystemError());
    }
    {
        LocalTestFactory factory;
        factory.Declare<bool>("FatalSystemError", false);
        EXPECT_FALSE(IsFatalSystemError());
        EXPECT_FALSE(factory.Get<bool>("FatalSystemError")->Read());
    }
}

TEST(ThrowRuntimeError, NamesThePlaceOnTheFirstLine)
{
    struct Case {
        std::function<void()> call;
        std::string what;
    } cases[] = {
        {[] { ThrowRuntimeError("XML/XmlHelper", 57, "void X::Y()", "Node was not type text."); },
         "XML/XmlHelper:57 void X::Y()\nNode was not type text."},
        {[] { ThrowRuntimeError("CAN/BindableMappedValue", 4294967295u, "f", boost::format("%1% not bound") % "Assignment"); },
         "CAN/BindableMappedValue:4294967295 f\nAssignment not bound"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.what);
        }
    }
}

} // namespace
