#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

// How the closed loop counts after a start, a restart or counts it does not know, until
// its motor turns steadily at its level: by spans. Until then the loop knows no rate of
// its level to extrapolate by (the motor comes up to speed, a short sample holds a count
// or none, and one sample of a slow module spans many steps). At a step that brings no
// feedback it holds its level and keeps what the step asked (Ask); at a step that brings
// some it corrects over the whole span since it last corrected (Close): what the motor
// turned in it against what the rate asked in it. Once two spans in a row (of a speed
// sample's period at least) give the same rate, within SteadyShare, the loop stops
// counting by spans and extrapolates again.
class LoopSpan {
public:
    static constexpr double SteadyShare = 0.01;

    // What the steps asked over the span a correction closed, in feedback counts, and how
    // long the span was, where its start was known.
    struct Closed {
        double asked = 0.0;
        std::optional<std::int64_t> milliseconds;
    };

    // True while the loop counts by spans.
    bool Counting() const { return m_Counting; }
    // The loop extrapolates again from here: its motor turns steadily, or it integrates
    // again over feedback that never came.
    void Stop();
    // The span starts afresh at `from`: nothing before it is counted or asked for, and the
    // loop counts by spans until two spans from here agree.
    void CountFrom(const timespec& from);
    // Where the span starts; where not known, at the loop's next step with a speed sample.
    const std::optional<timespec>& From() const { return m_From; }
    void StartAt(const timespec& from) { m_From = from; }
    // A feedback sample of known counts over `milliseconds` joins the span.
    void Take(double counts, std::int64_t milliseconds);
    // The first feedback sample after a restart covers the time from `start` on: where that
    // is well after the span's start (a module that sent nothing for a while), it says
    // nothing of the time before it, and what the steps asked then is not counted either.
    void StartsAt(const timespec& start);
    // Whether a feedback sample of known counts came since the loop's last step; asked once
    // per step.
    bool TakeNewCounts();
    // A step that holds keeps what it asked: the target of its `stepMs`, ending at
    // `speedTime`, as far as they lie in the span.
    void Ask(double target, const timespec& speedTime, std::int64_t stepMs);
    // A step that corrects closes the span at its speed time; the next one starts there.
    Closed Close(double target, const timespec& speedTime, std::int64_t stepMs);

private:
    // The share of a step's `stepMs`, ending at `speedTime`, that lies in the span.
    double Share(const timespec& speedTime, std::int64_t stepMs) const;

    bool m_Counting = true;
    bool m_NewCounts = false;
    // The counts and milliseconds of the samples of this span, and the rate of the span
    // before.
    double m_Counts = 0.0;
    std::int64_t m_Milliseconds = 0;
    std::optional<double> m_RateBefore;
    std::optional<timespec> m_From;
    // What the steps that held since the span's start asked, and the speed time of the
    // last of them.
    double m_Asked = 0.0;
    timespec m_AskedUntil{0, 0};
};
