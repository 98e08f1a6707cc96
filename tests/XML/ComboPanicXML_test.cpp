/*
 * Tests of the combo and panic element parsers: each test reads a short element through the
 * bench's document helper, then checks the parsed number, name, functions or direction together
 * with the bench's error, fatal and notice logs. Read short-circuits, so Populate runs only on
 * well-formed text, and its result is false when either the text or the population fails. A false
 * Read can still leave a partly filled parser, which several tests inspect.
 */
#include "XML/Parsers/Modules/Joystick/ComboXML.h"
#include "XML/Parsers/Modules/Joystick/PanicXML.h"
#include "XmlTestBench.h"

#include <syslog.h>

#include <list>
#include <string>
#include <vector>

namespace {

using coredata::test::XmlTestBench;
using Texts = std::vector<std::string>;

class ComboPanic : public XmlTestBench {
protected:
    template <typename Parser>
    bool Read(Parser& parser, const std::string& text)
    {
        // Document gives nothing for text that is not well-formed; the parser is then left as
        // constructed.
        auto document = Document(text);
        return document && parser.Populate(document->Root());
    }
};

// The expected list {1, 1, 0} shows that Number2 is ignored, that a ComboFunction without Number
// adds 0, and that the lower-case comboFunction adds nothing and is only logged as an unknown tag
// with its line. A Number that cannot be converted adds nothing, but its fatal message names the
// element, attribute and line. Read still returns true.
TEST_F(ComboPanic, AComboKeepsItsFunctionsInOrderWithDuplicates)
{
    XML::ComboXML combo;
    EXPECT_TRUE(Read(combo, "<Combo Number=\"2\" Name=\"Plow and wing\" Colour=\"red\">\n"
                            "  <ComboFunction Number=\"1\"/><!-- -->\n"
                            "  <ComboFunction Number=\"1\" Number2=\"7\"/>\n"
                            "  <ComboFunction/>\n"
                            "  <comboFunction Number=\"4\"/>\n"
                            "  <ComboFunction Number=\"zero\"/>\n"
                            "</Combo>"));
    EXPECT_EQ(combo.GetNumber(), 2);
    EXPECT_EQ(combo.GetName(), "Plow and wing");
    EXPECT_EQ(combo.GetFunctions(), (std::list<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(Errors(), Texts{"Combo unknown child tag: comboFunction  LINE: 5"});
    EXPECT_EQ(FatalMessages(),
              Texts{"Conversion to unsigned char (byte) - Bad Lexical Cast (element ComboFunction, attribute Number, line 6)"});
}

TEST_F(ComboPanic, AComboWithoutNumberIsComboZeroWithAnErrorLine)
{
    XML::ComboXML combo;
    EXPECT_TRUE(Read(combo, "<Combo>\n<ComboFunction Number=\"3\"/></Combo>"));
    EXPECT_EQ(combo.GetNumber(), 0);
    EXPECT_EQ(combo.GetName(), "");
    EXPECT_EQ(Errors(), Texts{"Combo without Number  LINE: 1"});
    EXPECT_FALSE(Fatal());
}

// An entity reference leaves an attribute whose node is not plain text. Each such attribute gets
// its own fatal message and Read returns false, yet the other attributes and the second function
// are still read, giving number 4 and functions {2}.
TEST_F(ComboPanic, UnreadableAttributesAreReportedAndTheRestIsRead)
{
    XML::ComboXML combo;
    EXPECT_FALSE(Read(combo, "<!DOCTYPE Combo [<!ENTITY e \"x\">]>\n"
                             "<Combo Name=\"&e;\" Number=\"4\"><ComboFunction Number=\"&e;\"/>"
                             "<ComboFunction Number=\"2\"/></Combo>"));
    EXPECT_EQ(combo.GetNumber(), 4);
    EXPECT_EQ(combo.GetFunctions(), std::list<std::uint8_t>{2});
    const Texts messages = FatalMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("Node was not type text. -- XML Property: Name"), std::string::npos);
    EXPECT_NE(messages[1].find("Node was not type text. -- XML Property: Number"), std::string::npos);

    // A panic whose Direction cannot be read counts as not given, even with a Number present.
    XML::PanicXML panic;
    EXPECT_FALSE(Read(panic, "<!DOCTYPE Panic [<!ENTITY e \"Forward\">]>\n"
                             "<Panic Number=\"1\" Direction=\"&e;\"/>"));
    EXPECT_FALSE(panic.IsComplete()) << "an unreadable direction is not given";
}

TEST_F(ComboPanic, APanicIsCompleteOnlyWithADirectionAndANumber)
{
    struct Case {
        const char* element;
        bool complete;
        Orientation direction;
        std::uint8_t number;
        Texts notices;
    };
    // The rows show that the direction defaults to Backward and that "Up" still completes the
    // panic while leaving Backward. Number "abc" gives 0 but still completes. A missing Number or
    // Direction, or Unassigned, leaves it incomplete, and of these rows only Unassigned logs a
    // notice.
    const Case cases[] = {
        {R"(<Panic Number="1" Name="Raise all"/>)", false, Orientation::Backward, 1, {}},
        {R"(<Panic Number="1" Direction="Unassigned"/>)", false, Orientation::Backward, 1,
         {"Panic XML - direction unspecified!"}},
        {R"(<Panic Direction="Left"/>)", false, Orientation::Left, 0, {}},
        {R"(<Panic Number="3" Direction="Up"/>)", true, Orientation::Backward, 3, {}},
        {R"(<Panic Number="abc" Direction="RightTwist"/>)", true, Orientation::RightTwist, 0, {}},
        // Attributes of other names are ignored.
        {R"(<Panic Direction="Forward" Number="2" Direction2="Left"/>)", true, Orientation::Forward, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // Clearing the log makes each row's notices stand alone.
        log.Clear();
        XML::PanicXML panic;
        EXPECT_TRUE(Read(panic, c.element));
        EXPECT_EQ(panic.IsComplete(), c.complete);
        EXPECT_EQ(panic.GetDirection(), c.direction);
        EXPECT_EQ(panic.GetNumber(), c.number);
        EXPECT_EQ(Lines(LOG_NOTICE), c.notices);
    }
}

// An entry is kept only with both Number and a direction other than Unassigned: 0 Forward becomes
// {0, 0} and 3 Left becomes {3, 2}, as the test casts the orientations. A missing attribute drops
// the entry silently, while Unassigned drops it with a notice. Function is an unknown child tag.
TEST_F(ComboPanic, APanicFunctionNeedsANumberAndADirection)
{
    XML::PanicXML panic;
    EXPECT_TRUE(Read(panic, "<Panic Number=\"0\" Name=\"Raise all\" Direction=\"Backward\">\n"
                            "  <PanicFunction Number=\"0\" Direction=\"Forward\"/>\n"
                            "  <PanicFunction Number=\"1\"/>\n"
                            "  <PanicFunction Direction=\"Left\"/>\n"
                            "  <PanicFunction Number=\"2\" Direction=\"Unassigned\"/>\n"
                            "  <PanicFunction Number=\"3\" Direction=\"Left\" Direction2=\"x\"/>\n"
                            "  <Function Number=\"4\" Direction=\"Left\"/>\n"
                            "</Panic>"));
    EXPECT_EQ(panic.GetName(), "Raise all");
    std::vector<std::pair<int, int>> entries;
    for (const auto& entry : panic.GetFunctions())
        entries.emplace_back(entry.number, static_cast<int>(entry.orientation));
    EXPECT_EQ(entries, (std::vector<std::pair<int, int>>{{0, 0}, {3, 2}}));
    EXPECT_EQ(Lines(LOG_NOTICE), Texts{"PanicFunction XML - direction unspecified!"});
    EXPECT_EQ(Errors(), Texts{"Panic unknown child tag: Function  LINE: 7"});
}

} // namespace
