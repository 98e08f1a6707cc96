/*
 * Tests the joystick error handler: a handler per TZLR or Varkstell module turns individual fault
 * flags into a code per joystick ("...JSnActiveErr") and a transmission code per module
 * ("...SystemActiveErr"), while shared monitors combine the flags of every module into truck-wide
 * store flags. Table cases create handlers for the listed modules, then apply steps in order; each
 * step writes one fault flag, one module's transmission error or the display's normalisation mode,
 * and checks codes and flags after it. The other tests cover unsupported parts, construction
 * without evaluation, monitor lifetime and index checks.
 */
#include "JoystickServicesFixture.h"
#include "JoystickServices/JoystickErrorHandler.h"

#include <syslog.h>
#include <utility>

namespace {

using namespace coredata::test;

// What a step does: a fault flag, the transmission error of a TZLR module, or the
// display's normalisation mode.
enum class Source { Flag, Transmission, Mode };

// value is read as a bool for flags and the mode and as a byte for a transmission error.
struct Write {
    Source source;
    const char* item;
    int value;
};

// A joystick or system code ("...ActiveErr", in-process) or a truck-wide flag (store).
struct Check {
    const char* item;
    int value;
};

struct Step {
    Write write;
    std::vector<Check> expected;
};

struct ErrorCase {
    const char* name;
    // Handlers are made in this order, one per pair.
    std::vector<std::pair<unsigned, unsigned>> modules; // part, module number
    std::vector<Step> steps;
};

Write Flag(const char* item, bool on) { return {Source::Flag, item, on}; }
Write Transmission(const char* module, int value) { return {Source::Transmission, module, value}; }
Write Mode(bool on) { return {Source::Mode, "JoystickNormalizationModeActive", on}; }

void PrintTo(const ErrorCase& c, std::ostream* out) { *out << c.name; }

// From the tables: a range fault gives 7 and an off-centre fault 9, integrity gives 7 and outranks
// off-centre, a normalisation fault gives 9; Varkstell push buttons count for joystick 1 and a
// TZLR button for its own joystick; the last joystick of a module heeds only its flags ending in
// 1; only transmission value 1 gives 15; normalisation mode holds every code at 0 and leaving it
// recomputes them; flags of two modules are ORed.
const ErrorCase ErrorCases[] = {
    {"RangeFlagOfTheSecondAxis",
     {{TZLR, 3}},
     {{Flag("TZLR3JS2HiRangeErr2", true), {{"TZLR3JS2ActiveErr", 7}, {"JoystickRangeError", 1}, {"TZLR3JS1ActiveErr", 0}}},
      {Flag("TZLR3JS2HiRangeErr2", false), {{"TZLR3JS2ActiveErr", 0}, {"JoystickRangeError", 0}}}}},
    {"IntegrityComesBeforeOffCentre",
     {{TZLR, 1}},
     {{Flag("TZLR1JS1OffCenterErr1", true), {{"TZLR1JS1ActiveErr", 9}, {"JoystickOffCenterError", 1}}},
      {Flag("TZLR1JS1IntegrityErr1", true), {{"TZLR1JS1ActiveErr", 7}, {"JoystickIntegrityError", 1}}},
      {Flag("TZLR1JS1IntegrityErr1", false), {{"TZLR1JS1ActiveErr", 9}, {"JoystickIntegrityError", 0}}}}},
    {"NormalisationFault",
     {{TZLR, 1}},
     {{Flag("TZLR1JS1NormErr", true), {{"TZLR1JS1ActiveErr", 9}, {"JoystickNormalizationError", 1}, {"JoystickRangeError", 0}}}}},
    {"VarkstellButtonsBelongToTheFirstJoystick",
     {{Varkstell, 1}},
     {{Flag("Varkstell1PB6Err", true),
       {{"Varkstell1JS1ActiveErr", 9}, {"Varkstell1JS2ActiveErr", 0}, {"JoystickPushButtonError", 1}}}}},
    {"TZLRButtonBelongsToItsJoystick",
     {{TZLR, 1}},
     {{Flag("TZLR1PB3Err", true), {{"TZLR1JS3ActiveErr", 9}, {"TZLR1JS1ActiveErr", 0}, {"JoystickPushButtonError", 1}}}}},
    {"LastJoystickHasOnlyItsFirstFlags",
     {{TZLR, 1}, {Varkstell, 1}},
     {{Flag("TZLR1JS5HiRangeErr2", true), {{"TZLR1JS5ActiveErr", 0}, {"JoystickRangeError", 0}}},
      {Flag("Varkstell1JS2IntegrityErr2", true), {{"Varkstell1JS2ActiveErr", 0}, {"JoystickIntegrityError", 0}}},
      {Flag("TZLR1JS5HiRangeErr1", true), {{"TZLR1JS5ActiveErr", 7}, {"JoystickRangeError", 1}}},
      {Flag("Varkstell1JS2OffCenterErr1", true), {{"Varkstell1JS2ActiveErr", 9}, {"JoystickOffCenterError", 1}}}}},
    {"TransmissionFaultIsExactlyOne",
     {{TZLR, 2}},
     {{Transmission("TZLR2", 1), {{"TZLR2SystemActiveErr", 15}, {"BacklightCommError", 1}}},
      {Transmission("TZLR2", 2), {{"TZLR2SystemActiveErr", 0}, {"BacklightCommError", 0}}},
      {Transmission("TZLR2", 1), {{"TZLR2SystemActiveErr", 15}, {"BacklightCommError", 1}}},
      {Transmission("TZLR2", 0), {{"TZLR2SystemActiveErr", 0}, {"BacklightCommError", 0}}}}},
    {"NormalisationModeSilencesEveryCode",
     {{TZLR, 1}},
     {{Flag("TZLR1JS1IntegrityErr1", true), {{"TZLR1JS1ActiveErr", 7}}},
      {Transmission("TZLR1", 1), {{"TZLR1SystemActiveErr", 15}, {"BacklightCommError", 1}}},
      {Mode(true), {{"TZLR1JS1ActiveErr", 0}, {"TZLR1SystemActiveErr", 0}, {"BacklightCommError", 1}}},
      {Flag("TZLR1JS2OffCenterErr2", true), {{"TZLR1JS2ActiveErr", 0}, {"JoystickOffCenterError", 1}}},
      {Transmission("TZLR1", 0), {{"TZLR1SystemActiveErr", 0}, {"BacklightCommError", 1}}},
      {Transmission("TZLR1", 1), {{"TZLR1SystemActiveErr", 0}}},
      {Mode(false),
       {{"TZLR1JS1ActiveErr", 7}, {"TZLR1JS2ActiveErr", 9}, {"TZLR1JS3ActiveErr", 0}, {"TZLR1SystemActiveErr", 15},
        {"BacklightCommError", 1}}},
      {Transmission("TZLR1", 0), {{"TZLR1SystemActiveErr", 0}, {"BacklightCommError", 0}}}}},
    {"TwoModulesAreOred",
     {{TZLR, 1}, {TZLR, 2}},
     {{Flag("TZLR1JS1HiRangeErr1", true), {{"JoystickRangeError", 1}}},
      {Flag("TZLR2JS3LoRangeErr2", true), {{"JoystickRangeError", 1}, {"TZLR2JS3ActiveErr", 7}}},
      {Flag("TZLR1JS1HiRangeErr1", false), {{"JoystickRangeError", 1}, {"TZLR1JS1ActiveErr", 0}}},
      {Flag("TZLR2JS3LoRangeErr2", false), {{"JoystickRangeError", 0}, {"TZLR2JS3ActiveErr", 0}}},
      {Transmission("TZLR2", 1), {{"BacklightCommError", 1}, {"TZLR1SystemActiveErr", 0}}},
      {Transmission("TZLR1", 1), {{"BacklightCommError", 1}}},
      {Transmission("TZLR2", 0), {{"BacklightCommError", 1}}},
      {Transmission("TZLR1", 0), {{"BacklightCommError", 0}}}}},
};

class JoystickErrorHandlerTest : public JoystickServicesFixture, public ::testing::WithParamInterface<ErrorCase> {
protected:
    JoystickErrorHandlerTest() : JoystickServicesFixture(LocalTestFactory::Echo::Immediate) {}

    void Apply(const Write& write)
    {
        // Flags and transmission errors are in-process items, the mode is a store item; a
        // transmission item is the module name plus "TransErr".
        switch (write.source) {
        case Source::Flag:
            Local<bool>(write.item)->Write(write.value != 0);
            break;
        case Source::Transmission:
            Local<unsigned char>(std::string(write.item) + "TransErr")->Write(static_cast<unsigned char>(write.value));
            break;
        case Source::Mode:
            Store<bool>(write.item, write.value != 0);
            break;
        }
    }

    int Value(const std::string& item)
    {
        // Names ending in "ActiveErr" are read as in-process bytes, anything else as a stored
        // bool; the length test keeps the compare inside the string.
        const bool code = item.size() > 9 && item.compare(item.size() - 9, 9, "ActiveErr") == 0;
        return code ? Local<unsigned char>(item)->Read() : Stored<bool>(item);
    }
};

TEST_P(JoystickErrorHandlerTest, CodesAndTruckWideFlagsFollowTheFlags)
{
    const ErrorCase& errorCase = GetParam();
    std::vector<std::shared_ptr<JoystickErrorHandler>> handlers;
    for (const auto& module : errorCase.modules)
        handlers.push_back(MakeJoystickErrorHandler(module.first, module.second));
    // Every listed part must give a handler before any step runs, or a step would write flags no
    // handler watches.
    for (const auto& handler : handlers)
        ASSERT_TRUE(handler);

    int step = 0;
    for (const Step& s : errorCase.steps) {
        ++step;
        Apply(s.write);
        for (const Check& check : s.expected)
            EXPECT_EQ(Value(check.item), check.value) << "step " << step << " (" << s.write.item << "): " << check.item;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, JoystickErrorHandlerTest, ::testing::ValuesIn(ErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

using JoystickErrorHandlerParts = JoystickServicesFixture;

TEST_F(JoystickErrorHandlerParts, OnlyTheTwoJoystickControllersHaveAHandler)
{
    // Part 738120 gets no handler and one error line, and since no handler was made, no range
    // monitor exists.
    EXPECT_FALSE(MakeJoystickErrorHandler(738120, 1));
    EXPECT_EQ(m_Log.Texts(LOG_ERR), std::vector<std::string>{"JoystickErrorHandler does not support part: 738120"});
    EXPECT_FALSE(JoystickErrorMonitor::Get(JoystickErrorMonitor::Range)) << "no handler, no monitors";
}

TEST_F(JoystickErrorHandlerParts, NothingIsComputedAtConstructionAndTransmissionChangesAreLogged)
{
    // Flags and codes set before construction are not evaluated: the code keeps the 3 written
    // here, and the integrity flag reaches no store item.
    Local<bool>("TZLR1JS1IntegrityErr1")->Write(true);
    Local<unsigned char>("TZLR1JS1ActiveErr")->Write(3);
    auto handler = MakeJoystickErrorHandler(TZLR, 1);
    EXPECT_EQ(Local<unsigned char>("TZLR1JS1ActiveErr")->Read(), 3);
    EXPECT_FALSE(Stored<bool>("JoystickIntegrityError"));

    // Each of these writes adds one logged line; the mode write also recomputes joystick 1 from
    // the integrity flag set before construction, giving 7.
    Local<unsigned char>("TZLR1TransErr")->Write(0);
    Store<bool>("JoystickNormalizationModeActive", false);
    EXPECT_EQ(m_Log.Texts(LOG_ERR), (std::vector<std::string>{"UpdateSystemError Called 1", "UpdateSystemError Called 4"}));
    EXPECT_EQ(Local<unsigned char>("TZLR1JS1ActiveErr")->Read(), 7) << "the mode's change recomputes every joystick";
}

TEST_F(JoystickErrorHandlerParts, MonitorsAreMadeOnceAndOutliveTheHandlers)
{
    // The range monitor from the first handler is the one returned after the second handler is
    // made.
    auto first = MakeJoystickErrorHandler(TZLR, 1);
    const auto range = JoystickErrorMonitor::Get(JoystickErrorMonitor::Range);
    auto second = MakeJoystickErrorHandler(Varkstell, 1);
    EXPECT_EQ(JoystickErrorMonitor::Get(JoystickErrorMonitor::Range), range);

    Local<bool>("Varkstell1JS1LoRangeErr2")->Write(true);
    // With both handlers gone, the monitor still follows the Varkstell range flag in both
    // directions.
    first.reset();
    second.reset();
    EXPECT_TRUE(Stored<bool>("JoystickRangeError"));
    Local<bool>("Varkstell1JS1LoRangeErr2")->Write(false);
    EXPECT_FALSE(Stored<bool>("JoystickRangeError")) << "the monitor keeps its own handles of the flags";
}

TEST_F(JoystickErrorHandlerParts, AnIndexOutsideTheJoysticksThrows)
{
    auto handler = MakeJoystickErrorHandler(Varkstell, 1);
    // Index 2 is outside the Varkstell module's joysticks; both methods throw std::out_of_range.
    EXPECT_THROW(handler->UpdateJoystickError(2), std::out_of_range);
    EXPECT_THROW(handler->FirstActiveErrorCode(2), std::out_of_range);
}

} // namespace
