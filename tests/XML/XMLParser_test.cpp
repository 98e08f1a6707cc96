/*
 * Tests SingleXMLParser through Probe, a subclass that records the prefix and local flag it is
 * handed and can be made to throw in either of its two overrides. The tests cover three things:
 * which nodes Matches accepts, how a prefix is passed down a chain of owned children, and how an
 * exception that escapes Populate or Shielded ends up as a fatal log message. Documents come from
 * XmlTestBench::Document and elements from Find, and the log is checked through FatalMessages.
 */
#include "XML/SingleXMLParser.h"
#include "XmlTestBench.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using coredata::test::XmlTestBench;

// An element that records the prefixes it is given and can be made to throw.
class Probe : public SingleXMLParser {
public:
    // The vector of children is moved in and owned here; prefix becomes this element's own prefix,
    // returned by GetPrefix.
    explicit Probe(std::string prefix, std::vector<std::unique_ptr<Probe>> children = {})
        : SingleXMLParser("Probe"), m_Own(std::move(prefix)), m_Children(std::move(children))
    {
    }

    bool PopulateFromXML(const xmlNode*) override
    {
        if (throwInPopulate)
            throw std::runtime_error("populate failed");
        return true;
    }
    // The prefix and local flag are recorded first, then each child gets ChildPrefix(prefix) and
    // the same local flag, so a grandchild sees both levels.
    void UpdateBehaviors(SystemBehaviorList* behaviours, std::string prefix, bool local) override
    {
        // This throws before anything is recorded, so received keeps its earlier value.
        if (throwInPass)
            throw std::out_of_range("no such item");
        received = prefix;
        receivedLocal = local;
        for (auto& child : m_Children)
            child->UpdateBehaviors(behaviours, ChildPrefix(prefix), local);
    }
    std::string GetPrefix() const override { return m_Own; }

    bool throwInPopulate = false;
    bool throwInPass = false;
    std::string received;
    bool receivedLocal = false;

private:
    std::string m_Own;
    std::vector<std::unique_ptr<Probe>> m_Children;
};

class Framework : public XmlTestBench {};

TEST_F(Framework, MatchesOnlyElementsOfExactlyItsName)
{
    // The root's children are six nodes in order: the element, two elements whose names differ
    // only in case, a comment, a text node and a shorter name. Only the first may match.
    auto document = Document("<Root><Probe/><probe/><PROBE/><!--Probe-->Probe<Prob/></Root>");
    ASSERT_TRUE(document);
    Probe probe("");
    std::vector<bool> matches;
    // The loop walks every child node, not just elements, so comment and text nodes are passed to
    // Matches too.
    for (const xmlNode* node = document->Root()->children; node; node = node->next)
        matches.push_back(probe.Matches(node));
    EXPECT_EQ(matches, (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_FALSE(probe.Matches(nullptr));
}

// A unique_ptr cannot be moved out of a braced initializer list, so the one-child vector is built
// by push_back.
std::vector<std::unique_ptr<Probe>> Only(std::unique_ptr<Probe> child)
{
    std::vector<std::unique_ptr<Probe>> children;
    children.push_back(std::move(child));
    return children;
}

TEST_F(Framework, ChildrenReceiveTheReceivedPrefixFollowedByTheParentsOwn)
{
    auto logicInput = std::make_unique<Probe>("_AND");
    // The raw pointer is kept before ownership moves into the parent, so the child can still be
    // inspected afterwards.
    const Probe* logicInputSeen = logicInput.get();
    auto input = std::make_unique<Probe>("_IN3", Only(std::move(logicInput)));
    const Probe* inputSeen = input.get();
    Probe module("20P1", Only(std::move(input)));

    // Both values of local must reach the grandchild. The prefixes are the same on each pass: ""
    // for the module, "20P1" for its child, "20P1_IN3" for the grandchild.
    for (const bool local : {true, false}) {
        module.UpdateBehaviors(nullptr, "", local);
        EXPECT_EQ(module.received, "");
        EXPECT_EQ(inputSeen->received, "20P1");
        EXPECT_EQ(logicInputSeen->received, "20P1_IN3");
        EXPECT_EQ(logicInputSeen->receivedLocal, local);
    }
}

TEST_F(Framework, EscapingExceptionsAreReportedAgainstTheElementsLineAfterTheDocumentIsGone)
{
    Probe probe("");
    {
        auto document = Document("<Root>\n\n<Probe/>\n</Root>");
        ASSERT_TRUE(document);
        probe.throwInPopulate = true;
        EXPECT_FALSE(probe.Populate(Find(document->Root(), "Probe")));
    }
    EXPECT_EQ(probe.GetLine(), 3);
    EXPECT_EQ(probe.GetTag(), "Probe");
    ASSERT_EQ(FatalMessages().size(), 1u);
    // The message is the exception text, " -- XML LINE: ", the line and then the tag.
    EXPECT_EQ(FatalMessages()[0], "populate failed -- XML LINE: 3 Probe");
    EXPECT_TRUE(Fatal());

    // Clearing the log means the second check sees only the message from the Shielded call.
    log.Clear();
    probe.throwInPass = true;
    EXPECT_FALSE(probe.Shielded([&] { probe.UpdateBehaviors(nullptr, "", true); }));
    EXPECT_EQ(FatalMessages(), std::vector<std::string>{"no such item -- XML LINE: 3 Probe"});
    EXPECT_TRUE(probe.Shielded([] {}));
}

} // namespace
