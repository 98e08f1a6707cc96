#pragma once

#include "CoreData/Datum.h"

#include <cstdint>
#include <ctime>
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
    // The process-wide log on "/8350/Logs/J1939log.csv" (under COREDATA_ROOT), created
    // on the first call and never destroyed, bounded by kit::Settings::J1939LogLimit.
    // "EnableDiagnostics" must be declared by then.
    static J1939Log& Instance();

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
