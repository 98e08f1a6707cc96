#pragma once

#include "Control/model/CounterCheck.h"

#include <cstdint>

// What a controller's metered flow judged of the samples a closed-loop step takes
// in, given to the step with them (never kept on the controller between steps):
//
// - countsUnknown: the counts of the new feedback sample are not known, a step of the
//   counter that was not taken (a restarted module, a step beyond reach). They count
//   as what the loop's rate expected over the interval, so that the loop neither
//   corrects for them nor learns its rate from them.
// - feedbackHeldUp: the new feedback sample reached the bus while the program was held
//   up for longer than the outputs-off watchdog waits, or its step spans such a time
//   (HeldUpWindow). Read late, and out of order with the speed of that time, it is no
//   measure of what the loop drove: the loop neither corrects by it nor learns its
//   rate from it, and takes its counts up afresh from its next step with a speed
//   sample, at which it holds its level.
// - speedHeldUp: the speed counts came while the program was held up so: the loop
//   holds its level over them, as it stood before the hold-up, and goes on from there.
//   After either, the loop holds its level while the motor comes back up to what it
//   turned at that level before the hold-up or to what the rate asks, at most
//   Controller::RecoveryLimitMs, so that it never winds up over a motor that stood
//   while the outputs were off, nor holds a level short of the rate for long.
// - startedUp: the module started again since the step before, or is starting (its
//   boot-up seen, its first frame yet to come): the loop restarts from the target of the
//   speed of now, as on entering spreading, whatever else the step brings, so that the
//   first port words the module takes are never those of before its start.
// - feedbackLate: the new feedback sample came late (CounterCheck::Late): bunched behind
//   one the bus held back, or the end of a gap of more than a frame period and a half.
//   Its counts were made before it reached the bus, over a time its stamp does not tell,
//   and more of that time may follow in the samples bunched behind it: the loop takes
//   its counts at the time its rate gives them after the sample before
//   (Controller::MadeBy), and its rate stands over it until a sample comes on time.
// - framePeriodNs: the module's frame period as its counter's check has learnt it
//   (CounterCheck::FramePeriodNs; the modules' usual 100 ms before it knows one): the
//   loop's rate from samples that span less than that is no measurement.
struct SampleVerdict {
    bool countsUnknown = false;
    bool feedbackHeldUp = false;
    bool speedHeldUp = false;
    bool startedUp = false;
    bool feedbackLate = false;
    std::int64_t framePeriodNs = CounterCheck::DefaultFrameNs;
};
