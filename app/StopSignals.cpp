#include "app/StopSignals.h"

#include "app/SignalTable.h"

#include "CoreData/DBus/Watch.h"
#include "kit/Log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

// The signals that end the program, then the start's deadline; m_Previous keeps
// their earlier handling in this order.
const int Taken[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGALRM};
const int Deadline = SIGALRM;

// The write end of the living object's pipe, or -1.
volatile std::sig_atomic_t StopPipe = -1;
// Set from the construction to StartIsOver.
volatile std::sig_atomic_t InStart = 0;
// The first stop signal of the start, or 0.
volatile std::sig_atomic_t StartSignal = 0;
StopSignals::LastResort LastResortWork = nullptr;

void SetDeadline(long milliseconds)
{
    itimerval timer = {};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

extern "C" void OnStopSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    const ssize_t written = write(StopPipe, &number, 1);
    (void)written; // a full pipe holds enough stops already
    if (InStart && StartSignal == 0) {
        StartSignal = signal;
        SetDeadline(StopSignals::StartDeadlineMilliseconds);
    }
    errno = saved;
}

// The start did not end in time after a stop signal: the last resort, then the end the
// signal's default action makes.
extern "C" void OnStartDeadline(int)
{
    const int signal = StartSignal;
    if (!InStart || signal == 0)
        return;
    if (LastResortWork)
        LastResortWork();
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signal, &byDefault, nullptr);
    raise(signal);
    _exit(128 + signal);
}

std::runtime_error Failure(const char* what)
{
    return std::runtime_error(std::string("StopSignals: ") + what + ": " + std::strerror(errno));
}

} // namespace

StopSignals::StopSignals(Handler onStop, LastResort lastResort) : m_OnStop(std::move(onStop))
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
    LastResortWork = lastResort;
    StartSignal = 0;
    InStart = 1;
    const int failed = TakeSignals(Taken, m_Previous, [](int signal) {
        struct sigaction action = {};
        action.sa_handler = signal == Deadline ? OnStartDeadline : OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls go on; the loop learns of the stop from the pipe.
        action.sa_flags = SA_RESTART;
        return action;
    });
    if (failed != 0) {
        const std::runtime_error error = Failure((std::string("cannot handle ") + strsignal(failed)).c_str());
        InStart = 0;
        StopPipe = -1;
        LastResortWork = nullptr;
        m_Watch.reset();
        close(m_Pipe[0]);
        close(m_Pipe[1]);
        throw error;
    }
}

StopSignals::~StopSignals()
{
    StartIsOver();
    GiveSignalsBack(Taken, m_Previous);
    StopPipe = -1;
    LastResortWork = nullptr;
    StartSignal = 0;
    m_Watch.reset();
    close(m_Pipe[0]);
    close(m_Pipe[1]);
}

int StopSignals::StoppedDuringStart()
{
    return InStart ? static_cast<int>(StartSignal) : 0;
}

void StopSignals::ThrowIfStopped()
{
    if (const int signal = StoppedDuringStart())
        throw StartStopped{signal};
}

void StopSignals::StartIsOver()
{
    InStart = 0;
    SetDeadline(0);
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
