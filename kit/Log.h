#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <syslog.h>
#include <type_traits>

namespace kit {

// The one writer of report lines: every line goes to syslog, facility daemon,
// no identity and no options, one printf-style operation per priority.
//
// An operation given only a text logs that text as it is ("%s"), so a "%" in a
// caller-built text (file names, item names, exception texts) prints literally.
// With further arguments the text is a printf format; only numbers and C strings
// may follow it, which the compiler checks.
//
// With COREDATA_LOG_SOCKET set, each line also goes to that datagram socket as
// "<facility|priority>program: text", the program named as syslog names it. A copy waits
// a bounded time for room in the listener's queue; lines that still find none are lost
// to the listener only, and the next copy that goes is preceded by a warning that says
// how many.
class Log {
public:
    // Receives every formatted line; installed by tests in place of syslog.
    using Sink = std::function<void(int priority, const std::string& line)>;

    Log();
    ~Log();

    static Log* Instance();

    template <typename... A> static void Emergency(const std::string& format, const A&... args) { Report(LOG_EMERG, format, args...); }
    template <typename... A> static void Alert(const std::string& format, const A&... args) { Report(LOG_ALERT, format, args...); }
    template <typename... A> static void Critical(const std::string& format, const A&... args) { Report(LOG_CRIT, format, args...); }
    template <typename... A> static void Error(const std::string& format, const A&... args) { Report(LOG_ERR, format, args...); }
    template <typename... A> static void Warning(const std::string& format, const A&... args) { Report(LOG_WARNING, format, args...); }
    template <typename... A> static void Notice(const std::string& format, const A&... args) { Report(LOG_NOTICE, format, args...); }
    template <typename... A> static void Info(const std::string& format, const A&... args) { Report(LOG_INFO, format, args...); }
    template <typename... A> static void Debug(const std::string& format, const A&... args) { Report(LOG_DEBUG, format, args...); }

    // Passes its arguments straight on; does not open the log first.
    void Write(int priority, const std::string& format, va_list args);

    // Replaces syslog by the sink (an empty sink restores syslog). For tests.
    static void SetSink(Sink sink);

private:
    template <typename T>
    static constexpr bool IsPrintfArgument = std::is_arithmetic_v<std::decay_t<T>> || std::is_pointer_v<std::decay_t<T>> ||
                                             std::is_enum_v<std::decay_t<T>>;

    template <typename... A> static void Report(int priority, const std::string& format, const A&... args)
    {
        static_assert((IsPrintfArgument<A> && ...), "kit::Log takes only numbers and C strings after the format");
        if constexpr (sizeof...(A) == 0)
            Instance()->Send(priority, "%s", format.c_str());
        else
            Instance()->Send(priority, format.c_str(), args...);
    }

    void Send(int priority, const char* format, ...);
    void Deliver(int priority, const char* format, va_list args);
    void Mirror(int priority, const std::string& line);
};

} // namespace kit
