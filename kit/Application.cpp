#include "kit/Application.h"

#include "kit/Log.h"
#include "kit/Settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

namespace kit {

Application::Arguments Application::arguments_;
std::string Application::pidFilePath_;
bool Application::daemonize_ = true;

namespace {

std::string Canonical(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string CurrentDirectory()
{
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

std::string TypeText(const std::type_info& type)
{
    const char* raw = type.name();
    if (*raw == '*')
        ++raw;
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status), &std::free);
    return (status == 0 && demangled) ? std::string(demangled.get()) : std::string(raw);
}

// The program's name as it was started, without its folder.
std::string ProgramName(const Application::Arguments& args)
{
    if (args.empty() || args[0].empty())
        return "program";
    const std::string::size_type slash = args[0].rfind('/');
    return slash == std::string::npos ? args[0] : args[0].substr(slash + 1);
}

// The failure that ends the program, also on standard error: whoever started it in a
// shell sees why, with the bus and the root of files it used, without finding the
// log. (Once the program runs in the background, standard error goes nowhere.)
void TellStandardError(const Application::Arguments& args, const std::string& failure)
{
    const std::string root = Settings::Root();
    std::string line = failure;
    for (char& c : line)
        if (c == '\n')
            c = ' ';
    // One write, so that the line stays whole beside others written to the same place.
    const std::string text = ProgramName(args) + ": " + line + " (COREDATA_BUS_ADDRESS=" + Settings::BusAddress() +
                             ", COREDATA_ROOT=" + (root.empty() ? "unset: files at their fixed paths" : root) + ")\n";
    std::cerr.write(text.data(), static_cast<std::streamsize>(text.size()));
    std::cerr.flush();
}

// What the fatal-flag client wrote, read to its end, as one line: its lines joined by
// "; ", at most a few hundred characters of it kept.
std::string ClientWords(FILE* client)
{
    std::string said;
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, client)) > 0;)
        if (said.size() < 512)
            said.append(buffer, got);
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    std::string line;
    for (char c : said)
        line += c == '\n' ? std::string("; ") : std::string(1, c);
    return line;
}

} // namespace

int Application::Execute(int argc, char** argv)
{
    Arguments args(argv, argv + argc);
    arguments_ = args;
    if (HasArgument("--no-daemon", args))
        daemonize_ = false;
    std::string pidFile = GetArgumentValue("--pidfile", args);
    if (!pidFile.empty())
        pidFilePath_ = ResolvePidFilePath(pidFile);

    int result;
    try {
        result = Start(args);
    } catch (const std::exception& e) {
        Log::Critical("Unhandled exception \"%s\"\n  what(): %s", TypeText(typeid(e)).c_str(), e.what());
        TellStandardError(args, "stopped by an unhandled exception \"" + TypeText(typeid(e)) + "\": " + e.what());
        result = ReportFatalToStore();
    } catch (...) {
        Log::Critical("Unhandled exception, no detail -- not derived from std::exception.");
        TellStandardError(args, "stopped by an unhandled exception not derived from std::exception");
        result = ReportFatalToStore();
    }
    return result;
}

// Sets "FatalSystemError" through the command-line client, so that the control
// program starts in recovery mode next time. When the client cannot set it (the data
// store is gone, the client is missing) that is logged too, with what the client or the
// shell said: the next start will not know of this fault. Whatever they say goes to the
// log and not to the shell that started the program, which has read why it stopped.
int Application::ReportFatalToStore()
{
    const std::string command = "{ " + Settings::FatalSystemErrorCommand() + "; } 2>&1";
    std::string said;
    int status = -1;
    if (FILE* client = popen(command.c_str(), "r")) {
        said = ClientWords(client);
        status = pclose(client);
    }
    std::string failure;
    if (status == -1)
        failure = std::string("the client did not run (") + std::strerror(errno) + ")";
    else if (!WIFEXITED(status))
        failure = "the client ended on signal " + std::to_string(WTERMSIG(status));
    else if (WEXITSTATUS(status) != 0)
        failure = "the client ended with status " + std::to_string(WEXITSTATUS(status));
    if (!failure.empty())
        Log::Critical("The fatal-error flag \"FatalSystemError\" could not be written: %s%s%s", failure.c_str(),
                      said.empty() ? "" : ": ", said.c_str());
    return -1;
}

int Application::Start(const Arguments& args)
{
    return Run(args);
}

// A pid file usually does not exist before the first start, so only its
// folder has to resolve. A folder that does not exist gives a path against
// the current folder, which simply cannot be written later.
std::string Application::ResolvePidFilePath(const std::string& path)
{
    std::string resolved = Canonical(path);
    if (!resolved.empty())
        return resolved;
    std::string::size_type slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (directory.empty())
        directory = "/";
    std::string resolvedDirectory = Canonical(directory);
    if (!resolvedDirectory.empty() && !name.empty())
        return resolvedDirectory == "/" ? "/" + name : resolvedDirectory + "/" + name;
    return path[0] == '/' ? path : CurrentDirectory() + "/" + path;
}

void Application::Daemonize()
{
    if (!daemonize_)
        return;
    if (daemon(0, 0) != 0)
        throw std::runtime_error(std::strerror(errno));
    if (!pidFilePath_.empty())
        WritePidFile();
}

void Application::WritePidFile()
{
    std::ofstream file(pidFilePath_, std::ios::out | std::ios::trunc);
    file << getpid();
}

bool Application::HasArgument(const std::string& option, const Arguments& args)
{
    for (const auto& arg : args)
        if (arg == option)
            return true;
    return false;
}

bool Application::HasArgument(const std::string& option)
{
    return HasArgument(option, arguments_);
}

std::string Application::GetArgumentValue(const std::string& option, const Arguments& args)
{
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i] == option)
            return i + 1 < args.size() ? args[i + 1] : std::string();
    return std::string();
}

std::string Application::GetArgumentValue(const std::string& option)
{
    return GetArgumentValue(option, arguments_);
}

} // namespace kit
