#include "app/StopSignals.h"

#include "CoreData/DBus/Watch.h"
#include "kit/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The write end of the living object's pipe, or -1.
volatile std::sig_atomic_t StopPipe = -1;

extern "C" void OnStopSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = write(StopPipe, &number, 1);
    (void)written; // a full pipe holds enough stops already
    errno = saved;
}

std::runtime_error Failure(const char* what)
{
    return std::runtime_error(std::string("StopSignals: ") + what + ": " + std::strerror(errno));
}

} // namespace

StopSignals::StopSignals(Handler onStop) : m_OnStop(std::move(onStop))
{
    if (StopPipe != -1)
        throw std::runtime_error("StopSignals: the stop signals are taken already");
    if (pipe2(m_Pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        throw Failure("cannot make the pipe");
    try {
        m_Watch = CoreData::DBus::Watch::Create(m_Pipe[0]);
    } catch (...) {
        close(m_Pipe[0]);
        close(m_Pipe[1]);
        throw;
    }
    m_Watch->handler = [this](CoreData::IWatch&) { OnReadable(); };

    StopPipe = m_Pipe[1];
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on; the loop learns of the stop from the pipe.
    action.sa_flags = SA_RESTART;
    const bool term = sigaction(SIGTERM, &action, &m_PreviousTerm) == 0;
    if (!term || sigaction(SIGINT, &action, &m_PreviousInt) != 0) {
        const std::runtime_error error = Failure(term ? "cannot handle SIGINT" : "cannot handle SIGTERM");
        if (term)
            sigaction(SIGTERM, &m_PreviousTerm, nullptr);
        StopPipe = -1;
        m_Watch.reset();
        close(m_Pipe[0]);
        close(m_Pipe[1]);
        throw error;
    }
}

StopSignals::~StopSignals()
{
    sigaction(SIGINT, &m_PreviousInt, nullptr);
    sigaction(SIGTERM, &m_PreviousTerm, nullptr);
    StopPipe = -1;
    m_Watch.reset();
    close(m_Pipe[0]);
    close(m_Pipe[1]);
}

void StopSignals::OnReadable()
{
    unsigned char number = 0;
    while (read(m_Pipe[0], &number, 1) == 1) {
        kit::Log::Notice("Stopping on signal %d (%s)", number, strsignal(number));
        if (m_OnStop)
            m_OnStop(number);
    }
}
