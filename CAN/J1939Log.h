#pragma once

#include "CoreData/Datum.h"

#include <ctime>
#include <memory>
#include <string>

// The CSV log of the vehicle bus. Its file is truncated and given its header when the
// log is created; every entry is appended as one line, stamped with the local time,
// while "EnableDiagnostics" reads true. Lines end in CR LF. Failures to open the file
// lose the header or line silently; the next entry tries again.
class J1939Log {
public:
    // The process-wide log on "/8350/Logs/J1939log.csv" (under COREDATA_ROOT), created
    // on the first call and never destroyed. "EnableDiagnostics" must be declared by then.
    static J1939Log& Instance();

    // A log on the file, following the item. Writes the header line at once.
    J1939Log(std::string path, std::shared_ptr<CoreData::Datum<bool>> diagnostics);
    J1939Log(const J1939Log&) = delete;
    J1939Log& operator=(const J1939Log&) = delete;

    // Appends "<time stamp> * <entry>" with CR LF while diagnostics are on. Throws
    // std::runtime_error when the local time cannot be determined.
    void Write(const std::string& entry);

    // "MM/DD/YY HH:MM:SS.000000 * " for the calendar time, in the local time zone.
    static std::string TimeStamp(std::time_t time);

private:
    std::shared_ptr<CoreData::Datum<bool>> m_Diagnostics;
    std::string m_Path;
};
