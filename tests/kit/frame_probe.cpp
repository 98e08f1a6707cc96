// A program on the application frame whose body is chosen by PROBE_MODE:
//   return7   returns 7
//   runtime   throws std::runtime_error("x")
//   int       throws an int
//   daemon    daemonises, then writes its own pid to PROBE_MARKER and returns 0; with
//             PROBE_LINES it first logs the lines of a burst (below), and "last" after
//   burst     logs "line 1" to "line <PROBE_LINES>" at once, each followed by a space and
//             PROBE_LINE_PAD x's when that is set, makes the file PROBE_MARKER holding
//             the longest time one of those calls held the program, in microseconds (on
//             the processor or blocked: the time it waited for a processor on a loaded
//             machine does not count), waits for the file PROBE_MARKER.go, logs "last"
//             and returns 0
#include "kit/Application.h"
#include "kit/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class ProbeApp : public kit::Application {
public:
    int Run(const Arguments&) override
    {
        const char* mode = std::getenv("PROBE_MODE");
        std::string m = mode ? mode : "";
        if (m == "runtime")
            throw std::runtime_error("x");
        if (m == "int")
            throw 42;
        if (m == "daemon") {
            const char* lines = std::getenv("PROBE_LINES");
            if (lines)
                LogLines(std::atoi(lines));
            Daemonize();
            const char* marker = std::getenv("PROBE_MARKER");
            if (marker) {
                std::ofstream file(marker);
                file << getpid();
            }
            if (lines)
                kit::Log::Notice("last");
            return 0;
        }
        if (m == "burst")
            return Burst(std::atoi(std::getenv("PROBE_LINES")), std::getenv("PROBE_MARKER"));
        return 7;
    }

    // The time this thread waited for a processor so far (zero where the kernel does not say).
    static std::chrono::nanoseconds WaitedForAProcessor()
    {
        long long running = 0, waiting = 0;
        std::ifstream("/proc/thread-self/schedstat") >> running >> waiting;
        return std::chrono::nanoseconds(waiting);
    }

    // Logs the lines of a burst; the longest time one call held the program.
    static std::chrono::steady_clock::duration LogLines(int lines)
    {
        const char* padding = std::getenv("PROBE_LINE_PAD");
        const std::string pad = padding ? " " + std::string(static_cast<std::size_t>(std::atoi(padding)), 'x') : "";
        std::chrono::steady_clock::duration longest{};
        for (int i = 1; i <= lines; ++i) {
            const auto waited = WaitedForAProcessor();
            const auto start = std::chrono::steady_clock::now();
            kit::Log::Notice("line %d%s", i, pad.c_str());
            const auto took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took - (WaitedForAProcessor() - waited));
        }
        return longest;
    }

    static int Burst(int lines, const std::string& marker)
    {
        const auto longest = LogLines(lines);
        std::ofstream(marker + ".new") << std::chrono::duration_cast<std::chrono::microseconds>(longest).count();
        std::rename((marker + ".new").c_str(), marker.c_str());
        struct stat info {};
        for (int waited = 0; stat((marker + ".go").c_str(), &info) != 0; waited += 10) {
            if (waited > 120000)
                return 1;
            usleep(10000);
        }
        kit::Log::Notice("last");
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    ProbeApp app;
    return app.Execute(argc, argv);
}
