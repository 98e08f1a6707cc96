/*
 * Holds the unbooked amounts as separate atomics guarded by a sequence counter, so that Set on the
 * reporter's thread and Get on any other thread exchange one consistent set of Figures rather than
 * a mix of two updates. Said takes such a snapshot and renders it as a sentence, turning the
 * monotonic times into times of day and into offsets from a given moment. Kilograms and Litres add
 * up the per-mode quantities of one logging record.
 */
#include "Control/supervision/UnbookedAmounts.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Reads the given clock as one count of nanoseconds, so monotonic and wall times can be subtracted
// directly.
std::int64_t Nanoseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// "16:03:04.512": the time of day of a monotonic time, as the system's clock tells it now.
std::string TimeOfDay(std::int64_t monotonic)
{
    // Shifts the current wall time back by how far the monotonic time lies in the past: a
    // monotonic time 2.5 s ago becomes the wall time of 2.5 s ago.
    const std::int64_t wall = Nanoseconds(CLOCK_REALTIME) - (Nanoseconds(CLOCK_MONOTONIC) - monotonic);
    const time_t seconds = static_cast<time_t>(wall / 1000000000);
    tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    // The fraction is whole milliseconds: a remainder of 512345678 ns prints as ".512".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(wall % 1000000000 / 1000000));
    return text;
}

// "2.91 s before" or "0.40 s after".
std::string Against(std::int64_t time, std::int64_t at)
{
    char text[48];
    // Only the distance is printed, with the direction as a word, and equal times count as
    // "before": time 10.00 s against at 12.91 s gives "2.91 s before".
    std::snprintf(text, sizeof text, "%.2f s %s", static_cast<double>(std::llabs(at - time)) / 1e9,
                  time <= at ? "before" : "after");
    return text;
}

} // namespace

void UnbookedAmounts::Set(const Figures& figures)
{
    // The stores sit inside the counter's write section, so a reader that overlaps them notices
    // and reads again; that is why each store can stay relaxed.
    m_Sequence.Write([&] {
        m_Kg.store(figures.kg, std::memory_order_relaxed);
        m_Litres.store(figures.litres, std::memory_order_relaxed);
        m_From.store(figures.from, std::memory_order_relaxed);
        m_To.store(figures.to, std::memory_order_relaxed);
        m_SentRecords.store(figures.sentRecords, std::memory_order_relaxed);
        m_SentKg.store(figures.sentKg, std::memory_order_relaxed);
        m_SentLitres.store(figures.sentLitres, std::memory_order_relaxed);
        m_SentFrom.store(figures.sentFrom, std::memory_order_relaxed);
    });
}

UnbookedAmounts::Figures UnbookedAmounts::Get() const
{
    Figures figures;
    // Read again while the reporter changes them; the main thread that sets them does
    // so in a few stores, and waits (for the data store) when they matter.
    m_Sequence.Read(
        [&] {
            figures.kg = m_Kg.load(std::memory_order_relaxed);
            figures.litres = m_Litres.load(std::memory_order_relaxed);
            figures.from = m_From.load(std::memory_order_relaxed);
            figures.to = m_To.load(std::memory_order_relaxed);
            figures.sentRecords = m_SentRecords.load(std::memory_order_relaxed);
            figures.sentKg = m_SentKg.load(std::memory_order_relaxed);
            figures.sentLitres = m_SentLitres.load(std::memory_order_relaxed);
            figures.sentFrom = m_SentFrom.load(std::memory_order_relaxed);
        },
        1000);
    return figures;
}

std::string UnbookedAmounts::Said(std::int64_t at, const char* moment) const
{
    const Figures figures = Get();
    char text[640];
    int length = std::snprintf(text, sizeof text,
                               "not in the records: %.2f kg and %.3f L counted from %s to %s (%s to %s %s), nor "
                               "anything counted after that",
                               figures.kg, figures.litres, TimeOfDay(figures.from).c_str(),
                               TimeOfDay(figures.to).c_str(), Against(figures.from, at).c_str(),
                               Against(figures.to, at).c_str(), moment);
    // The sent part is appended only when the first sentence fit; a negative or too long length
    // would otherwise put the second write outside the buffer.
    if (figures.sentRecords > 0 && length > 0 && static_cast<std::size_t>(length) < sizeof text) {
        // One record reads "a record ... only if it took it", several read like "3 records ...
        // only if it took them".
        const std::string records =
            figures.sentRecords == 1 ? "a record" : std::to_string(figures.sentRecords) + " records";
        const char* which = figures.sentRecords == 1 ? "it" : "them";
        // The sent amounts span from sentFrom to from, because the unacknowledged records end
        // where the counting of the unsent amounts begins.
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                      "; sent to the data store in %s it has not acknowledged (in the records only if it took %s): "
                      "%.2f kg and %.3f L counted from %s to %s (%s to %s %s)",
                      records.c_str(), which, figures.sentKg, figures.sentLitres,
                      TimeOfDay(figures.sentFrom).c_str(), TimeOfDay(figures.from).c_str(),
                      Against(figures.sentFrom, at).c_str(), Against(figures.from, at).c_str(), moment);
    }
    return text;
}

double UnbookedAmounts::Kilograms(const CoreData::DataLoggingSystemState& record)
{
    // Sums every granular mode's quantity (plain, prewet and the two direct mixtures) into one
    // kilogram figure.
    return record.delta_granular_modes.speed_quantity + record.delta_granular_prewet_modes.speed_quantity +
           record.delta_granular_direct_modes.speed_quantity + record.delta_granular_prewet_direct_modes.speed_quantity;
}

double UnbookedAmounts::Litres(const CoreData::DataLoggingSystemState& record)
{
    // Sums every mode that spends liquid, including the mixed direct modes, dust control and
    // herbicide, into one litre figure.
    return record.delta_prewet_modes.speed_quantity + record.delta_prewet_direct_modes.speed_quantity +
           record.delta_direct_modes.speed_quantity + record.delta_direct_granular_modes.speed_quantity +
           record.delta_direct_granular_prewet_modes.speed_quantity + record.delta_dust_control_modes.speed_quantity +
           record.delta_herbicide_modes.speed_quantity;
}
