#pragma once

#include "CoreData/Datum.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

// The CSV log of the vehicle bus. Its file is truncated and given its header when the
// log is created; every entry is appended as one line, stamped with the local time,
// while "EnableDiagnostics" reads true. Lines end in CR LF. Failures to open the file
// lose the header or line silently; the next entry tries again.
//
// The file is bounded: a line that would take it past the size limit first moves it to
// "<file>.1" (replacing the one there) and starts the file anew with its header, so the
// log never takes much more than twice the limit.
class J1939Log {
public:
    // How the vehicle-bus mapping reaches its log: called for every entry.
    using Access = std::function<J1939Log&()>;

    // The access the control program hands its vehicle-bus mapping: its first call
    // creates the log on the path (so the file is started anew at the run's first
    // entry, not before), following "EnableDiagnostics", which must be declared by
    // then, and bounded to the limit; later calls give the same log. The access owns
    // the log.
    static Access OnFirstEntry(std::string path, std::uint64_t limit);

    // A log on the file, following the item, bounded to the size in bytes. Writes the
    // header line at once.
    J1939Log(std::string path, std::shared_ptr<CoreData::Datum<bool>> diagnostics, std::uint64_t limit);
    J1939Log(const J1939Log&) = delete;
    J1939Log& operator=(const J1939Log&) = delete;

    // Appends "<time stamp> * <entry>" with CR LF while diagnostics are on. Throws
    // std::runtime_error when the local time cannot be determined.
    void Write(const std::string& entry);

    // "MM/DD/YY HH:MM:SS.000000 * " for the calendar time, in the local time zone.
    static std::string TimeStamp(std::time_t time);

private:
    // Moves a file that has no room left for the next line to the old file and starts
    // it anew.
    void MakeRoomFor(std::uint64_t lineSize);
    // Truncates the file and writes the header.
    void StartFile();

    std::shared_ptr<CoreData::Datum<bool>> m_Diagnostics;
    std::string m_Path;
    std::uint64_t m_Limit;
};
