#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// A fixed ring of a counter's samples, oldest first, each its counts and the time it
// spans, with the sums of what it holds: the ring the average RPM (RpmWindow) and the
// speedometer's restart window (SpeedHistory) keep their samples in. A new entry finds
// room by pushing the oldest out; nothing allocates and no sum walks the entries.
template <int Capacity>
class CountRing {
public:
    struct Entry {
        std::int64_t counts = 0;
        std::int64_t nanoseconds = 0;
    };

    // A new newest entry; the oldest leaves first when the ring is full.
    void Push(std::int64_t counts, std::int64_t nanoseconds)
    {
        if (m_Count == Capacity)
            DropOldest();
        ++m_Count;
        Last() = Entry{};
        AddToNewest(counts, nanoseconds);
    }
    // Adds to the newest entry; nothing while the ring is empty.
    void AddToNewest(std::int64_t counts, std::int64_t nanoseconds)
    {
        if (m_Count == 0)
            return;
        Entry& newest = Last();
        newest.counts += counts;
        newest.nanoseconds += nanoseconds;
        m_Counts += counts;
        m_Nanoseconds += nanoseconds;
    }
    // A new newest entry, or added to the newest while that spans less than `shortestNs`:
    // samples of any period take a bounded number of entries.
    void PushJoined(std::int64_t counts, std::int64_t nanoseconds, std::int64_t shortestNs)
    {
        if (m_Count == 0 || Newest().nanoseconds >= shortestNs)
            Push(counts, nanoseconds);
        else
            AddToNewest(counts, nanoseconds);
    }
    // The oldest entries leave while the others span `nanoseconds` or more by themselves.
    void KeepAtLeast(std::int64_t nanoseconds)
    {
        while (m_Count > 1 && m_Nanoseconds - Oldest().nanoseconds >= nanoseconds)
            DropOldest();
    }
    // The oldest entry keeps its newest `nanoseconds` (less than it spans), and its counts
    // in proportion.
    void TrimOldest(std::int64_t nanoseconds)
    {
        Entry& oldest = m_Entries[static_cast<std::size_t>(m_First)];
        const auto counts = static_cast<std::int64_t>(std::llround(static_cast<double>(oldest.counts) *
                                                                   static_cast<double>(nanoseconds) /
                                                                   static_cast<double>(oldest.nanoseconds)));
        m_Counts -= oldest.counts - counts;
        m_Nanoseconds -= oldest.nanoseconds - nanoseconds;
        oldest = Entry{counts, nanoseconds};
    }
    void DropOldest()
    {
        const Entry& oldest = Oldest();
        m_Counts -= oldest.counts;
        m_Nanoseconds -= oldest.nanoseconds;
        m_First = (m_First + 1) % Capacity;
        --m_Count;
    }
    void Clear()
    {
        m_First = 0;
        m_Count = 0;
        m_Counts = 0;
        m_Nanoseconds = 0;
    }

    const Entry& Oldest() const { return m_Entries[static_cast<std::size_t>(m_First)]; }
    const Entry& Newest() const { return m_Entries[LastIndex()]; }
    // The entry `back` places before the newest (0: the newest), within Size().
    const Entry& FromNewest(int back) const
    {
        return m_Entries[static_cast<std::size_t>((m_First + m_Count - 1 - back) % Capacity)];
    }
    int Size() const { return m_Count; }
    bool Empty() const { return m_Count == 0; }
    bool Full() const { return m_Count == Capacity; }
    // The counts and the nanoseconds of every entry it holds.
    std::int64_t Counts() const { return m_Counts; }
    std::int64_t Nanoseconds() const { return m_Nanoseconds; }

private:
    std::size_t LastIndex() const { return static_cast<std::size_t>((m_First + m_Count - 1) % Capacity); }
    Entry& Last() { return m_Entries[LastIndex()]; }

    std::array<Entry, Capacity> m_Entries{};
    int m_First = 0;
    int m_Count = 0;
    std::int64_t m_Counts = 0;
    std::int64_t m_Nanoseconds = 0;
};
