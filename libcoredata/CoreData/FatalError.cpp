/*
 * Reports fatal faults by setting a bool data-store item through the latest factory and logging at
 * critical priority, and builds located runtime_error texts. Every ReportFatalError form ends in
 * RaiseAndLog, which writes the item first and logs whether or not that succeeds.
 * IsFatalSystemError declares the item with true, so a newly created item reads true.
 */
#include "CoreData/FatalError.h"

#include "CoreData/Factory.h"
#include "kit/Log.h"

#include <boost/format.hpp>
#include <sstream>
#include <stdexcept>

namespace {

const char* const FatalItem = "FatalSystemError";

// Sets the item, then runs the logging; the log lines are written also when
// setting the item fails, and the failure then goes on.
template <typename LogLines>
void RaiseAndLog(LogLines logLines)
{
    try {
        // latest() throws when no factory exists; the handler below still writes the log lines and
        // then rethrows that error.
        auto handle = CoreData::Factory::latest()->Get<bool>(FatalItem);
        handle->Write(true);
    } catch (...) {
        logLines();
        throw;
    }
    logLines();
}

} // namespace

void ReportFatalError(const std::string& message)
{
    RaiseAndLog([&] { kit::Log::Critical("FATAL ERROR: %s", message.c_str()); });
}

void ReportFatalError(const char* file, int line, const char* function, const char* message)
{
    RaiseAndLog([&] {
        kit::Log::Critical("%s:%d %s", file, line, function);
        kit::Log::Critical("FATAL ERROR: %s", message);
    });
}

void ReportFatalError(const char* file, int line, const char* function, const std::string& message)
{
    ReportFatalError(file, line, function, message.c_str());
}

void ReportFatalError(const char* file, int line, const char* function, const boost::format& message)
{
    ReportFatalError(file, line, function, message.str().c_str());
}

bool IsFatalSystemError()
{
    return CoreData::Factory::latest()->Declare<bool>(FatalItem, true)->Read();
}

void ThrowRuntimeError(const char* file, unsigned line, const char* function, const char* message)
{
    std::ostringstream text;
    text << file << ":" << line << " " << function << std::endl << message;
    throw std::runtime_error(text.str());
}

void ThrowRuntimeError(const char* file, unsigned line, const char* function, const boost::format& message)
{
    ThrowRuntimeError(file, line, function, message.str().c_str());
}
