#pragma once

#include "kit/Noncopyable.h"

#include <string>
#include <vector>

namespace kit {

// The frame every program starts through: keeps the command line, reads
// "--no-daemon" and "--pidfile", runs the program's body and turns an escaping
// exception into a critical log line, the same failure on standard error (with the
// bus address and the root of files in use) and "FatalSystemError" set through the
// command-line data-item client.
class Application : public Noncopyable {
public:
    using Arguments = std::vector<std::string>;

    int Execute(int argc, char** argv);

    virtual int Start(const Arguments& args);
    virtual int Run(const Arguments& args) = 0;

    static void Daemonize();

    static bool HasArgument(const std::string& option, const Arguments& args);
    static bool HasArgument(const std::string& option);
    static std::string GetArgumentValue(const std::string& option, const Arguments& args);
    static std::string GetArgumentValue(const std::string& option);

    // The absolute form of a pid-file path given on the command line.
    static std::string ResolvePidFilePath(const std::string& path);

    // Frame state, for the programs and tests that look at it.
    static const Arguments& StoredArguments() { return arguments_; }
    static const std::string& PidFilePath() { return pidFilePath_; }
    static bool DaemonizeEnabled() { return daemonize_; }

protected:
    Application() = default;

private:
    static void WritePidFile();
    static int ReportFatalToStore();

    static Arguments arguments_;
    static std::string pidFilePath_;
    static bool daemonize_;
};

} // namespace kit
