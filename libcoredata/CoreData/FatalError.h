#pragma once

#include <boost/format/format_fwd.hpp>
#include <string>

// A fault after which the control system must not be trusted: sets the bool item
// "FatalSystemError" in the data store, then writes the reason to the log at
// priority critical, and returns. When setting the item fails, the lines are
// written all the same and the failure is then thrown on to the caller.
//
// Callers of the located forms pass __FILE__, __LINE__ and __PRETTY_FUNCTION__.
void ReportFatalError(const std::string& message);
void ReportFatalError(const char* file, int line, const char* function, const char* message);
void ReportFatalError(const char* file, int line, const char* function, const std::string& message);
void ReportFatalError(const char* file, int line, const char* function, const boost::format& message);

// Declares "FatalSystemError" with the initial value true and returns its value.
bool IsFatalSystemError();

// Throws std::runtime_error with the text "<file>:<line> <function>\n<message>".
[[noreturn]] void ThrowRuntimeError(const char* file, unsigned line, const char* function, const char* message);
[[noreturn]] void ThrowRuntimeError(const char* file, unsigned line, const char* function, const boost::format& message);
