#pragma once

#include <cstdarg>
#include <cstddef>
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
// "<facility|priority>program: text", the program named as syslog names it, one datagram
// a line (a text of several lines is one datagram with its line ends). The copy never
// holds the thread that logs: while the listener's queue is full, up to HeldCopies
// copies (HeldBytes) wait in the program and a thread of their own sends them as the listener takes
// lines; a line that finds no room there is lost to the listener, and a warning in its
// place says how many, as soon as the copies before it went, whether or not the program
// logs again. At the program's end the held copies get a bounded time to go.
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

    // How many copies for the listener wait in the program while its queue is full, and
    // how many bytes they hold at most together.
    static constexpr std::size_t HeldCopies = 256;
    static constexpr std::size_t HeldBytes = 64 * 1024;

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
};

} // namespace kit
