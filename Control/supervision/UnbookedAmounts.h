#pragma once

#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/SequenceCounter.h"

#include <atomic>
#include <cstdint>
#include <string>

// What the truck spread that no record in the data store holds yet, as the data
// reporter last looked: the granular kilograms and the litres of every liquid. Apart:
// what records sent to the data store hold while it has not acknowledged them (it may
// still take them, after the program has gone), counted from the end of the last record
// it took; and what no record sent holds, counted from the end of the last record sent to
// the look. The reporter sets it on the main loop's thread; any thread may read it (the
// stop's deadline names it when the program ends without the data store). Times are
// CLOCK_MONOTONIC nanoseconds, those of the reporter's clock.
class UnbookedAmounts {
public:
    struct Figures {
        // In no record sent, counted from `from` to `to`.
        double kg = 0.0;
        double litres = 0.0;
        std::int64_t from = 0;
        std::int64_t to = 0;
        // Sent, not acknowledged: the records, and what they hold, counted from
        // `sentFrom` to `from`.
        int sentRecords = 0;
        double sentKg = 0.0;
        double sentLitres = 0.0;
        std::int64_t sentFrom = 0;
    };

    void Set(const Figures& figures);
    Figures Get() const;

    // "not in the records: 2.31 kg and 0.092 L counted from 16:03:04.512 to 16:03:05.398
    // (2.91 s to 2.02 s before the signal), nor anything counted after that": the times
    // of day as the system's clock tells them now, and against the moment `at` (named
    // by `moment`). With records sent and not acknowledged, what they hold follows
    // apart: "; sent to the data store in a record it has not acknowledged (in the
    // records only if it took it): 0.60 kg and 0.018 L counted from ... to ... (...)".
    std::string Said(std::int64_t at, const char* moment) const;

    // A record's granular kilograms (every mode) and its litres (every liquid, the spray
    // bar's and the boom liquids' included).
    static double Kilograms(const CoreData::DataLoggingSystemState& record);
    static double Litres(const CoreData::DataLoggingSystemState& record);

private:
    CoreData::SequenceCounter m_Sequence;
    std::atomic<double> m_Kg{0.0};
    std::atomic<double> m_Litres{0.0};
    std::atomic<std::int64_t> m_From{0};
    std::atomic<std::int64_t> m_To{0};
    std::atomic<int> m_SentRecords{0};
    std::atomic<double> m_SentKg{0.0};
    std::atomic<double> m_SentLitres{0.0};
    std::atomic<std::int64_t> m_SentFrom{0};
};
