/*
 * Checks the generic input usage parser against a small Input document. The parser must recognise
 * only registered usage element names, make a parser for the one it finds through the registered
 * maker, and pass the module and link passes on to it with the parent's prefix and local flag.
 * RecordingUsage stands in for every registered kind and appends each call it receives to the
 * shared seen list, so each test compares that list with the calls it expects, in order. The
 * GenericInput fixture registers makers for two kinds and a null maker for Camera. It keeps the
 * makers it replaced in previous and puts them back at teardown.
 */
#include "AllocationCounter.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/SingleXMLParser.h"
#include "XmlTestBench.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::XmlTestBench;
using XML::GenericInputUsageXML;

// What the usage parsers made for the test saw, in order.
std::vector<std::string> seen;

class RecordingUsage : public SingleXMLParser {
public:
    explicit RecordingUsage(const std::string& name) : SingleXMLParser(name) {}

    bool PopulateFromXML(const xmlNode* node) override
    {
        seen.push_back("populate " + std::string(reinterpret_cast<const char*>(node->name)));
        // Returns false on purpose; the first test still expects Populate to report true, which
        // shows the wrapper does not look at this result.
        return false;
    }
    void BuildModules(SystemModuleList*, std::string prefix, bool local) override
    {
        // Entries read like "AndInput modules 10P1_IN3 local", where the name is the kind given to
        // the constructor.
        seen.push_back(GetName() + " modules " + prefix + (local ? " local" : " store"));
    }
    void BuildBehaviors(SystemBehaviorList*) override { seen.push_back(GetName() + " behaviours"); }
    void UpdateBehaviors(SystemBehaviorList*, std::string prefix, bool local) override
    {
        if (prefix == "throw")
            throw std::out_of_range("XML_AND4 does not exist or is not of the requested type");
        seen.push_back(GetName() + " link " + prefix + (local ? " local" : " store"));
    }
};

class GenericInput : public XmlTestBench {
protected:
    GenericInput()
    {
        // seen is a namespace-level global shared by every test here, so each fixture starts it
        // empty.
        seen.clear();
        // RegisterKind returns the maker it replaced, and those are kept so the destructor can
        // restore them; each lambda captures its kind's name so the parser it makes records calls
        // under that name.
        for (const char* kind : {"AndInput", "SpreaderWarning"})
            previous[kind] = GenericInputUsageXML::RegisterKind(
                kind, [kind] { return std::make_shared<RecordingUsage>(kind); });
        // A kind that nobody registered, whatever other suites of this program registered.
        previous["Camera"] = GenericInputUsageXML::RegisterKind("Camera", nullptr);
    }
    ~GenericInput() override
    {
        // Restores every replaced maker, including null ones, so registrations made by other
        // suites outlive this fixture.
        for (auto& [kind, maker] : previous)
            GenericInputUsageXML::RegisterKind(kind, maker);
    }

    // Maps each kind name to the maker registered before this fixture; filled only in the
    // constructor.
    std::map<std::string, GenericInputUsageXML::Maker> previous;
};

const char* const Signals = "<Input Number=\"3\">\n"
                            "  <AndInput Number=\"4\"/>\n"
                            "  <andinput/>\n"
                            "  <Camera Number=\"1\"/>\n"
                            "  <Foo/>\n"
                            "  <SpreaderWarning Type=\"Low\"/>\n"
                            "</Input>";

TEST_F(GenericInput, HandsTheParentsNameAndFlagToTheUsageItFinds)
{
    auto document = Document(Signals);
    ASSERT_TRUE(document);
    const xmlNode* andInput = Find(document->Root(), "AndInput");

    GenericInputUsageXML usage;
    // Matches looks only at the element name; Populate then makes the parser through the
    // registered maker and keeps the element's line.
    ASSERT_TRUE(usage.Matches(andInput));
    EXPECT_TRUE(usage.Populate(andInput)) << "the usage parser's own result is not looked at";
    ASSERT_TRUE(usage.GetUsage());
    EXPECT_EQ(usage.GetUsage()->GetLine(), 2);

    // The prefix and local flag reach the usage parser unchanged, as the recorded texts show; a
    // false flag is recorded as "store".
    usage.BuildModules(nullptr, "10P1_IN3", true);
    // The expected list has no "behaviours" entry, so this pass does not reach the usage parser.
    usage.BuildBehaviors(nullptr);
    usage.UpdateBehaviors(nullptr, "10P1_IN3", true);
    usage.UpdateBehaviors(nullptr, "Hub_IN1", false);
    EXPECT_EQ(seen, (std::vector<std::string>{"populate AndInput", "AndInput modules 10P1_IN3 local",
                                              "AndInput link 10P1_IN3 local", "AndInput link Hub_IN1 store"}));

    // A later usage element replaces the earlier one.
    seen.clear();
    // Populating again swaps in a SpreaderWarning parser, and the AndInput parser receives no
    // further calls.
    usage.Populate(Find(document->Root(), "SpreaderWarning"));
    usage.UpdateBehaviors(nullptr, "P", true);
    EXPECT_EQ(seen, (std::vector<std::string>{"populate SpreaderWarning", "SpreaderWarning link P local"}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GenericInput, OtherElementsAreNoUsage)
{
    auto document = Document(Signals);
    ASSERT_TRUE(document);
    struct Case {
        const char* element;
        int line;
    };
    // Other letter case; a usage kind nobody registered; no usage kind at all.
    for (const Case& c : {Case{"andinput", 3}, Case{"Camera", 4}, Case{"Foo", 5}}) {
        SCOPED_TRACE(c.element);
        seen.clear();
        log.Clear();
        const xmlNode* node = Find(document->Root(), c.element);
        GenericInputUsageXML usage;
        EXPECT_FALSE(usage.Matches(node));
        // An unknown element still gives true; the problem is only logged as an error, and the
        // check after the loop expects no fatal report.
        EXPECT_TRUE(usage.PopulateFromXML(node));
        EXPECT_FALSE(usage.GetUsage());
        // The two spaces before "LINE:" are part of the expected format.
        EXPECT_EQ(Errors(), std::vector<std::string>{"Generic input unknown tag: " + std::string(c.element) +
                                                     "  LINE: " + std::to_string(c.line)});
        usage.BuildModules(nullptr, "X", true);
        usage.UpdateBehaviors(nullptr, "X", true);
        EXPECT_TRUE(seen.empty()) << "both naming passes do nothing";
    }
    EXPECT_FALSE(Fatal());
}

TEST_F(GenericInput, AnUnknownElementKeepsTheEarlierUsage)
{
    auto document = Document(Signals);
    ASSERT_TRUE(document);
    GenericInputUsageXML usage;
    usage.Populate(Find(document->Root(), "AndInput"));
    // Foo is logged as unknown, but the AndInput parser stays in place, so later passes still
    // reach it.
    usage.Populate(Find(document->Root(), "Foo"));
    seen.clear();
    usage.UpdateBehaviors(nullptr, "P", false);
    EXPECT_EQ(seen, std::vector<std::string>{"AndInput link P store"});
}

TEST_F(GenericInput, AFaultInTheUsagesPassIsReportedAtItsLineAndTheParseGoesOn)
{
    GenericInputUsageXML usage;
    {
        auto document = Document(Signals);
        ASSERT_TRUE(document);
        usage.Populate(Find(document->Root(), "AndInput"));
    }
    // The exception from the usage parser does not escape; it becomes a fatal report carrying the
    // element's line and name.
    usage.UpdateBehaviors(nullptr, "throw", true);
    EXPECT_EQ(FatalMessages(), std::vector<std::string>{
                                   "XML_AND4 does not exist or is not of the requested type -- XML LINE: 2 AndInput"});
    EXPECT_TRUE(Fatal());
}

TEST_F(GenericInput, MatchingAllocatesNothing)
{
    auto document = Document(Signals);
    ASSERT_TRUE(document);
    std::vector<const xmlNode*> nodes;
    // Collects every child of the root, whatever its type, so Matches is also tried on nodes that
    // are not usage elements.
    for (const xmlNode* node = document->Root()->children; node; node = node->next)
        nodes.push_back(node);
    GenericInputUsageXML usage;

    const std::size_t before = coredata::test::AllocationCount();
    int matched = 0;
    for (int round = 0; round < 100; ++round)
        for (const xmlNode* node : nodes)
            matched += usage.Matches(node) ? 1 : 0;
    // Matching must allocate nothing; in each of the 100 rounds only AndInput and SpreaderWarning
    // match, which gives 200 matches.
    EXPECT_EQ(coredata::test::AllocationCount() - before, 0u);
    EXPECT_EQ(matched, 200);

    // The counter does count: populating makes a parser.
    usage.Populate(nodes[1]);
    EXPECT_GT(coredata::test::AllocationCount() - before, 0u);
}

TEST(GenericInputKinds, OnlyUsageElementsCanBeRegistered)
{
    // Only names in the fixed UsageElements list can be registered; an unlisted name or the same
    // name in a different letter case throws std::invalid_argument.
    EXPECT_THROW(GenericInputUsageXML::RegisterKind("Foo", nullptr), std::invalid_argument);
    EXPECT_THROW(GenericInputUsageXML::RegisterKind("andinput", nullptr), std::invalid_argument);
    // The list holds 22 names, and the checks on its two ends pin its first and last entries.
    ASSERT_EQ(GenericInputUsageXML::UsageElements.size(), 22u);
    EXPECT_STREQ(GenericInputUsageXML::UsageElements.front(), "AutoRecallActivation");
    EXPECT_STREQ(GenericInputUsageXML::UsageElements.back(), "SpreaderWarning");
}

} // namespace
