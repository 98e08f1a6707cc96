#include "CAN/J1939Log.h"

#include "CoreData/Factory.h"
#include "kit/Settings.h"

#include <ctime>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace {

const char* const Header = "Date,PGN,Source Address,Priority,Format,Specific,Payload";
const char* const LineEnd = "\r\n";

} // namespace

J1939Log& J1939Log::Instance()
{
    static J1939Log* const log = new J1939Log(kit::Settings::Path("/8350/Logs/J1939log.csv"),
                                              CoreData::Factory::latest()->Get<bool>("EnableDiagnostics"));
    return *log;
}

J1939Log::J1939Log(std::string path, std::shared_ptr<CoreData::Datum<bool>> diagnostics)
    : m_Diagnostics(std::move(diagnostics)), m_Path(std::move(path))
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
    if (!m_Diagnostics->Read())
        return;
    const std::string stamp = TimeStamp(std::time(nullptr));
    std::ofstream file(m_Path, std::ios::out | std::ios::app | std::ios::binary);
    if (file)
        file << stamp << entry << LineEnd;
}
