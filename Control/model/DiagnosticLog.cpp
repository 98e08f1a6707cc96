/*
 * Wraps an appending text stream whose path comes from kit::Settings::Path at each open; every row
 * is flushed when it ends.
 */
#include "Control/model/DiagnosticLog.h"

#include "kit/Settings.h"

#include <utility>

DiagnosticLog::DiagnosticLog(std::string path) : m_Path(std::move(path)) {}

std::string DiagnosticLog::FilePath() const
{
    return kit::Settings::Path(m_Path);
}

void DiagnosticLog::Open(const std::string& header)
{
    // A second Open leaves the file as it is and writes no second header.
    if (m_Stream.is_open())
        return;
    // A successful open clears an earlier failure; a failed one sets it.
    m_Stream.open(FilePath(), std::ios::out | std::ios::app);
    if (!m_Stream.is_open())
        return;
    m_Stream << header;
    m_Stream.flush();
}

void DiagnosticLog::Close()
{
    m_Stream.close();
}

void DiagnosticLog::EndRow(const char* ending)
{
    m_Stream << ending;
    m_Stream.flush();
}
