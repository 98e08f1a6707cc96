/*
 * Writes the vehicle-bus CSV log. OnFirstEntry hands out an access that creates the log on its
 * first call; the constructor truncates the file and writes the header. Write stamps an entry with
 * the local time, rotates the file when the line would pass the limit, and then appends. The file
 * is opened and closed for each line, so no descriptor stays open between entries.
 */
#include "CAN/J1939Log.h"

#include "CoreData/Factory.h"
#include "kit/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace {

const char* const Header = "Date,PGN,Source Address,Priority,Format,Specific,Payload";
const char* const LineEnd = "\r\n";

} // namespace

J1939Log::Access J1939Log::OnFirstEntry(std::string path, std::uint64_t limit)
{
    // Held through a shared_ptr so that every copy of the returned function shares one log,
    // created by whichever copy is called first.
    auto log = std::make_shared<std::unique_ptr<J1939Log>>();
    return [log, path = std::move(path), limit]() -> J1939Log& {
        if (!*log)
            *log = std::make_unique<J1939Log>(path, CoreData::Factory::latest()->Get<bool>("EnableDiagnostics"), limit);
        return **log;
    };
}

J1939Log::J1939Log(std::string path, std::shared_ptr<CoreData::Datum<bool>> diagnostics, std::uint64_t limit)
    : m_Diagnostics(std::move(diagnostics)), m_Path(std::move(path)), m_Limit(limit)
{
    StartFile();
}

void J1939Log::StartFile()
{
    std::ofstream file(m_Path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (file)
        file << Header << LineEnd;
}

std::string J1939Log::TimeStamp(std::time_t time)
{
    std::tm local{};
    if (!localtime_r(&time, &local))
        throw std::runtime_error("could not convert calendar time to local time");
    char text[32];
    std::strftime(text, sizeof text, "%m/%d/%y %H:%M:%S", &local);
    // Whole seconds: the six-digit fraction is always zero.
    return std::string(text) + ".000000 * ";
}

void J1939Log::Write(const std::string& entry)
{
    // Checked before TimeStamp, so while diagnostics are off the local time is never read and
    // nothing throws.
    if (!m_Diagnostics->Read())
        return;
    const std::string line = TimeStamp(std::time(nullptr)) + entry + LineEnd;
    MakeRoomFor(line.size());
    std::ofstream file(m_Path, std::ios::out | std::ios::app | std::ios::binary);
    if (file)
        file << line;
}

void J1939Log::MakeRoomFor(std::uint64_t lineSize)
{
    struct stat info {};
    // A missing file is not rotated; the append that follows creates it without a header.
    if (stat(m_Path.c_str(), &info) != 0)
        return;
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    // A file that holds no more than its header is not moved, however small the limit.
    const std::uint64_t headerSize = std::strlen(Header) + std::strlen(LineEnd);
    if (size + lineSize <= m_Limit || size <= headerSize)
        return;
    const std::string old = m_Path + ".1";
    // StartFile runs whether or not the move succeeded.
    if (std::rename(m_Path.c_str(), old.c_str()) != 0)
        kit::Log::Error("J1939 log: cannot move %s to %s: %s", m_Path.c_str(), old.c_str(), std::strerror(errno));
    StartFile();
}
