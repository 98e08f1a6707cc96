/*
 * Checks the spreader and usage XML parsers through BuildBench. Each test parses a small element
 * and either links it to an input item or builds its behaviours, then writes the input and reads
 * the behaviour's output item, the logged errors or the fatal messages. Keyword elements bind
 * their built-in behaviour only for an exact key, number elements find cameras, header bars and
 * linear sensors by number, and the large wing follows the last element linked. Table-driven tests
 * reset the log and the behaviour list before each row, so rows do not see each other's bindings.
 */
#include "behaviours/LargeWing.h"
#include "behaviours/LinearAnalogSensor.h"
#include "behaviours/SpreaderWarning.h"
#include "CoreData/LinearAnalogSensorInfoList.h"
#include "BuildBench.h"
#include "XML/Parsers/GenericInputUsageXML.h"
#include "XML/Parsers/Spreader/BehaviourInputs.h"
#include "XML/Parsers/Spreader/CameraXML.h"
#include "XML/Parsers/Spreader/HeaderBarInputXML.h"
#include "XML/Parsers/Spreader/SpreaderDigitalXML.h"
#include "XML/Parsers/Spreader/SpreaderFeatureXML.h"
#include "XML/Parsers/Spreader/HeaderBarXML.h"
#include "XML/Parsers/Usage/LargeWingXML.h"
#include "XML/Parsers/Usage/LinearAnalogSensorXML.h"
#include "XML/Parsers/Usage/SpreaderAnalogXML.h"
#include "XML/Parsers/Usage/SpreaderFeedbackXML.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using coredata::test::BuildBench;

class BehaviourInputs : public BuildBench {
protected:
    // The registration runs in the constructor, before any test body links an element.
    BehaviourInputs() { XML::RegisterBehaviourInputs(); }

    // Reads the usage element below a generic input usage, as a signal element holds it,
    // and links it with the signal's item.
    void Link(const std::string& element, const std::string& item, bool local)
    {
        auto document = Document(element);
        // A document that did not parse ends the link with nothing bound.
        if (!document)
            return;
        XML::GenericInputUsageXML usage;
        // Only elements the generic usage parser matches go on; any other is a test failure.
        if (!usage.Matches(document->Root())) {
            ADD_FAILURE() << "not a usage element: " << element;
            return;
        }
        usage.Populate(document->Root());
        // The local flag says whether the item is in-process or in the data store; the tests below
        // pass true for LocalFactory items and false for a store item.
        usage.UpdateBehaviors(behaviours.get(), item, local);
    }

    // Reads a usage element of an analog or feedback input and runs its passes.
    template <typename Parser>
    std::shared_ptr<Parser> Usage(const std::string& element)
    {
        auto document = Document(element);
        auto parser = std::make_shared<Parser>();
        EXPECT_TRUE(parser->Matches(document->Root()));
        // Populate's result is kept in lastResult for the checks after the call, since Usage
        // returns the parser instead.
        lastResult = parser->Populate(document->Root());
        return parser;
    }

    bool lastResult = true;
};

TEST_F(BehaviourInputs, KeywordElementsBindTheBuiltInBehaviourOfTheirKeyExactly)
{
    struct Case {
        const char* element;
        const char* output; // the behaviour's output item
        bool outputLocal;
        bool bound;
        std::vector<std::string> errors;
    };
    // Rows cover an exact key, wrong case, a trailing space, a wrong attribute name that logs no
    // error at all, and printf-style text that appears as is in the message.
    const Case cases[] = {
        {"<SpreaderDigital Type=\"SpreaderLock\"/>", "SpreaderLocked", false, true, {}},
        {"<SpreaderDigital Type=\"spreaderlock\"/>", "SpreaderLocked", false, false,
         {"Spreader Digital XML - Unknown Type: spreaderlock  LINE: 1"}},
        {"<SpreaderDigital Type=\"SpreaderLock \"/>", "SpreaderLocked", false, false,
         {"Spreader Digital XML - Unknown Type: SpreaderLock   LINE: 1"}},
        {"<SpreaderDigital Kind=\"SpreaderDisable\"/>", "SpreaderDisabled", false, false, {}},
        {"<SpreaderWarning Warning=\"GateHigh\"/>", "GatePositionHighSensor", true, true, {}},
        {"<SpreaderWarning Warning=\"gatehigh\"/>", "GatePositionHighSensor", true, false,
         {"Spreader Warning XML - Unknown Warning: gatehigh  LINE: 1"}},
        {"<GeneralWarning Warning=\"OilTemp\"/>", "OilTempWarning", false, true, {}},
        {"<GeneralWarning Warning=\"Oil Temp\"/>", "OilTempWarning", false, false,
         {"General Warning XML - Unknown Feature: Oil Temp  LINE: 1"}},
        {"<SpreaderFeature Feature=\"blast\"/>", "SpreaderLocked", false, false,
         {"Spreader Feature XML - Unknown Feature: blast  LINE: 1"}},
        {"<SpreaderFeature Feature=\"%s%n\"/>", "SpreaderLocked", false, false,
         {"Spreader Feature XML - Unknown Feature: %s%n  LINE: 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Each row starts with an empty log and a new behaviour list, so earlier bindings cannot
        // drive the output.
        log.Clear();
        behaviours = std::make_shared<SystemBehaviorList>();
        auto input = CoreData::LocalFactory::GetDatum<bool>("20P1_IN3", false);
        // The input is true before linking, so a bound behaviour's output is true at once while an
        // unbound one stays false.
        input->Write(true);
        Link(c.element, "20P1_IN3", true);
        EXPECT_EQ(Errors(), c.errors);
        const auto output = c.outputLocal ? std::shared_ptr<CoreData::Datum<bool>>(
                                                CoreData::LocalFactory::GetDatum<bool>(c.output, false))
                                          : factory.Get<bool>(c.output);
        EXPECT_EQ(output->Read(), c.bound) << "bound inputs push their value at once";
        // Writing false shows that the output follows the input, or that it stays false when
        // unbound.
        input->Write(false);
        EXPECT_FALSE(output->Read());
    }
}

TEST_F(BehaviourInputs, AStatusBindsItsDataStoreItem)
{
    // A data store item linked with local false drives the warning output in the same way.
    auto status = factory.Get<bool>("AugerReverse");
    status->Write(true);
    Link("<GeneralWarning Warning=\"HighFilterBypass\"/>", "AugerReverse", false);
    EXPECT_TRUE(factory.Get<bool>("HighFilterBypassWarning")->Read());
    status->Write(false);
    EXPECT_FALSE(factory.Get<bool>("HighFilterBypassWarning")->Read());
}

TEST_F(BehaviourInputs, CamerasAndHeaderBarsAreFoundByNumber)
{
    struct Case {
        const char* element;
        std::vector<std::string> onItems; // of RemoteCameraInput1..3, XMLWarning_5, XMLWarning_44
        std::vector<std::string> fatal;
    };
    // Cameras 1 to 3 exist, so 4 and -1 bind nothing, and text that is not a number gives a fatal
    // conversion report.
    const Case cases[] = {
        {"<Camera Number=\"2\"/>", {"RemoteCameraInput2"}, {}},
        {"<Camera Number=\"4\"/>", {}, {}},
        {"<Camera Number=\"-1\"/>", {}, {}},
        {"<Camera Number=\"two\"/>", {}, {"Conversion to unsigned int - Bad Lexical Cast (element Camera, attribute Number, line 1)"}},
        {"<HeaderBarInput Number=\"5\"/>", {"XMLWarning_5"}, {}},
        {"<HeaderBarInput Number=\"44\"/>", {"XMLWarning_44"}, {}},
        {"<HeaderBarInput Number=\"300\"/>", {}, {}},
    };
    const std::vector<std::string> watched = {"RemoteCameraInput1", "RemoteCameraInput2", "RemoteCameraInput3",
                                              "XMLWarning_5", "XMLWarning_44"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        log.Clear();
        // The log and the fatal flag are cleared per row, so the expected fatal list covers only
        // this row.
        factory.Get<bool>("FatalSystemError")->Write(false);
        behaviours = std::make_shared<SystemBehaviorList>();
        // Header bars 5 (twice) and 44, as the spreader section makes them.
        for (const char* number : {"5", "300", "5"}) {
            auto document = Document(std::string("<HeaderBar Number=\"") + number + "\"/>");
            XML::HeaderBarXML bar;
            bar.Populate(document->Root());
            bar.BuildBehaviors(behaviours.get());
        }
        // All watched items start false, so only this row's binding can turn one on.
        for (const auto& name : watched)
            factory.Get<bool>(name)->Write(false);
        auto input = CoreData::LocalFactory::GetDatum<bool>("Hub_IN1", false);
        input->Write(true);
        Link(c.element, "Hub_IN1", true);
        std::vector<std::string> on;
        for (const auto& name : watched)
            if (factory.Get<bool>(name)->Read())
                on.push_back(name);
        // Only the watched item of the bound camera or header bar is on; the other rows leave all
        // five off.
        EXPECT_EQ(on, c.onItems);
        EXPECT_EQ(FatalMessages(), c.fatal);
    }
}

TEST_F(BehaviourInputs, ResultsOfTheElements)
{
    // With no attributes the keyword is empty and Populate still succeeds.
    EXPECT_TRUE(Usage<XML::SpreaderDigitalXML>("<SpreaderDigital/>")->GetKeyword().empty());
    EXPECT_TRUE(lastResult) << "an element without attributes";
    // A key in the wrong case makes Populate fail.
    Usage<XML::SpreaderDigitalXML>("<SpreaderDigital Type=\"spreaderlock\"/>");
    EXPECT_FALSE(lastResult);
    EXPECT_EQ(Usage<XML::SpreaderFeatureXML>("<SpreaderFeature Feature=\"Blast\"/>")->GetKeyword(), "Blast");
    EXPECT_TRUE(lastResult);
    // -1 is converted to an unsigned int and wraps to 4294967295, with no failure.
    EXPECT_EQ(Usage<XML::CameraXML>("<Camera Number=\"-1\"/>")->GetNumber(), 4294967295u);
    EXPECT_TRUE(lastResult);
    // A number that does not convert gives a fatal report while Populate still returns true.
    Usage<XML::HeaderBarInputXML>("<HeaderBarInput Number=\"x\"/>");
    EXPECT_TRUE(lastResult) << "a failed conversion reports itself and leaves the result";
    EXPECT_TRUE(Fatal());
}

TEST_F(BehaviourInputs, ANumberWithoutTextIsAFatalReport)
{
    auto document = Document("<Camera Number=\"1\"/>\n");
    // An attribute whose text node is gone, as one holding only an entity reference.
    xmlAttr* attribute = document->Root()->properties;
    xmlNode* text = attribute->children;
    // Unlinking and freeing the attribute's only child leaves its children pointer null, which the
    // camera parser must report rather than read.
    xmlUnlinkNode(text);
    xmlFreeNode(text);
    XML::CameraXML camera;
    EXPECT_FALSE(camera.Populate(document->Root()));
    // Exactly one fatal message is expected, naming the line and the attribute, and the number
    // keeps 0.
    const auto fatal = FatalMessages();
    ASSERT_EQ(fatal.size(), 1u);
    EXPECT_NE(fatal[0].find("Child node pointer is null. -- XML LINE: 1 Number"), std::string::npos) << fatal[0];
    EXPECT_EQ(camera.GetNumber(), 0u);
}

TEST_F(BehaviourInputs, LinearSensorsAreCountedCreatedAndBoundByNumber)
{
    // The start-up's milliamp sensor 1 is never bound by a sensor element.
    auto milliamp = std::make_shared<LinearAnalogSensor>(1, true);
    // Added by hand, as the start-up does, so the test can show that no sensor element rebinds it.
    milliamp->SetInput("Hub_AN4_mA", true);
    behaviours->Add(milliamp);
    // Two volt sensors and one milliamp sensor in the configuration lists.
    factory.Get<CoreData::LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_V")
        ->Write({{"A", "V", 0, 10, 0, 100, 1}, {"B", "V", 0, 10, 0, 1000, 1}});
    factory.Get<CoreData::LinearAnalogSensorInfoList>("Config_LinearAnalogSensors_mA")->Write({{"HUB IN4", "MA", 0, 20, 0, 20, 1}});
    // LinearSensorCount starts at 3, and each sensor built adds one, giving 5.
    auto count = CoreData::LocalFactory::GetDatum<int>("LinearSensorCount", false);
    count->Write(3);

    auto first = Usage<XML::LinearAnalogSensorXML>("<LinearAnalogSensor Number=\"1\"/>");
    auto second = Usage<XML::LinearAnalogSensorXML>("<LinearAnalogSensor Number=\"2\"/>");
    first->BuildBehaviors(behaviours.get());
    second->BuildBehaviors(behaviours.get());
    EXPECT_EQ(count->Read(), 5);
    first->UpdateBehaviors(behaviours.get(), "Hub_AN2", true);
    second->UpdateBehaviors(behaviours.get(), "RX271_AN3", true);

    // Sensor 1 reads 5.0 and is expected at 50.0, and sensor 2 reads 2.0 and is expected at 200.0,
    // each by its own row of the volt list; the milliamp sensor still reads its own input at 12.0.
    CoreData::LocalFactory::GetDatum<double>("Hub_AN2", false)->Write(5.0);
    CoreData::LocalFactory::GetDatum<double>("RX271_AN3", false)->Write(2.0);
    CoreData::LocalFactory::GetDatum<double>("Hub_AN4_mA", false)->Write(12.0);
    EXPECT_DOUBLE_EQ(factory.Get<double>("LinearAnalogSensor1")->Read(), 50.0);
    EXPECT_DOUBLE_EQ(factory.Get<double>("LinearAnalogSensor2")->Read(), 200.0);
    EXPECT_DOUBLE_EQ(factory.Get<double>("LinearAnalogSensor_mA1")->Read(), 12.0) << "the milliamp sensor keeps its input";
    // None of this logs an error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BehaviourInputs, EveryWingEndsWithTheLastWingElementLinked)
{
    // One wing configuration row; the ranges set below give each element its units.
    factory.Get<CoreData::LinearAnalogSensorInfoList>("Config_LargeWing")->Write({{"Wing", "in", 4, 20, 26, 200, 1}});
    auto tenco = Usage<XML::LargeWingXML>("<LargeWing Type=\"Tenco 22ft\"/>");
    auto other = Usage<XML::LargeWingXML>("<LargeWing Type=\"Other\"/>");
    tenco->SetRange(4.0, 20.0, "mA");
    other->SetRange(0.0, 10.0, "V");
    // Building an element writes its units into Config_LargeWingInputUnits, so the element built
    // last decides them.
    tenco->BuildBehaviors(behaviours.get());
    EXPECT_EQ(factory.Get<std::string>("Config_LargeWingInputUnits")->Read(), "mA");
    other->BuildBehaviors(behaviours.get());
    EXPECT_EQ(factory.Get<std::string>("Config_LargeWingInputUnits")->Read(), "V");

    // Because of this link order, the input of the first-parsed element is the one the wings
    // follow.
    other->UpdateBehaviors(behaviours.get(), "10P1_AN1_mA", true);
    tenco->UpdateBehaviors(behaviours.get(), "20P1_AN2", true);
    auto position = factory.Get<int>("LargeWing_Current");
    const int before = position->Read();
    // A write to the input linked first leaves the position unchanged; only the input linked last
    // moves it.
    CoreData::LocalFactory::GetDatum<double>("10P1_AN1_mA", false)->Write(12.0);
    EXPECT_EQ(position->Read(), before) << "no wing follows the input of the element linked first";
    CoreData::LocalFactory::GetDatum<double>("20P1_AN2", false)->Write(12.0);
    EXPECT_NE(position->Read(), before) << "the wings follow the last input with the curve of its type";
}

TEST_F(BehaviourInputs, SpreaderAnalogAndFeedbackElementsFeedTheirBuiltInBehaviour)
{
    // An exact analog key binds ActuatorPosition_V to the input, which then copies 3.5.
    auto analog = Usage<XML::SpreaderAnalogXML>("<SpreaderAnalog Type=\"SpinnerPosition\"/>");
    EXPECT_TRUE(lastResult);
    analog->UpdateBehaviors(behaviours.get(), "RX271_AN2", true);
    CoreData::LocalFactory::GetDatum<double>("RX271_AN2", false)->Write(3.5);
    EXPECT_DOUBLE_EQ(factory.Get<double>("ActuatorPosition_V")->Read(), 3.5);

    // Wrong case fails and leaves an empty keyword.
    auto wrongCase = Usage<XML::SpreaderAnalogXML>("<SpreaderAnalog Type=\"spinnerposition\"/>");
    EXPECT_FALSE(lastResult);
    EXPECT_EQ(wrongCase->GetKeyword(), "");

    auto feedback = Usage<XML::SpreaderFeedbackXML>("<SpreaderFeedback Type=\"TowGranular\"/>");
    EXPECT_TRUE(lastResult);
    feedback->UpdateBehaviors(behaviours.get(), "20P1_FB3", true);
    // Feedback items carry a timestamped value, and the count 17 passes through to
    // TP_AugerFeedbackCounts.
    CoreData::Timestamped<int> record;
    record.value = 17;
    CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("20P1_FB3", false)->Write(record);
    EXPECT_EQ(CoreData::LocalFactory::GetDatum<CoreData::Timestamped<int>>("TP_AugerFeedbackCounts", false)->Read().value, 17);

    Usage<XML::SpreaderFeedbackXML>("\n<SpreaderFeedback Type=\"Tow Granular\"/>");
    EXPECT_FALSE(lastResult);
    // The log was not cleared in this test, so both errors appear in order; the feedback message
    // has one space before LINE where the others have two.
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Spreader Analog XML - Unknown Type: spinnerposition  LINE: 1",
                                                  "Spreader Feedback XML - Unknown Feedback: Tow Granular LINE: 2"}));
}

} // namespace
