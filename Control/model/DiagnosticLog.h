#pragma once

#include <fstream>
#include <ostream>
#include <string>

// A controller's diagnostic log: a text file that the controller's debug item opens
// and closes, one row per control step. The path is the one the truck uses
// ("/8350/Logs/AugDiag"); it is opened under COREDATA_ROOT.
//
// The file is opened for appending. When it cannot be opened the stream stays in
// its fail state and every row written to it is dropped; nothing is reported. The
// stream's format flags (fixed, precision) belong to the log and survive a close
// and a reopen, as they do on one std::ofstream.
//
//   DiagnosticLog log("/8350/Logs/AugDiag");
//   log.Open("Auger,Current Time (sec),...\r\n");
//   log.Stream() << "Auger:," << value;
//   log.EndRow("\r\n");
class DiagnosticLog {
public:
    explicit DiagnosticLog(std::string path);

    // Opens the file and writes the header, unless it is open already.
    void Open(const std::string& header);
    // Closes the file; a failed close leaves the stream failed.
    void Close();
    bool IsOpen() const { return m_Stream.is_open(); }
    // The path the file is opened at (under COREDATA_ROOT as it is now).
    std::string FilePath() const;

    std::ostream& Stream() { return m_Stream; }
    // Writes the line ending and hands the row to the file, so that a row written
    // before a crash is not lost.
    void EndRow(const char* ending);

private:
    const std::string m_Path;
    std::ofstream m_Stream;
};
