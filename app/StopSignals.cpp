#include "app/StopSignals.h"

#include "CoreData/DBus/Watch.h"
#include "kit/Log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/signalfd.h>
#include <unistd.h>

StopSignals::StopSignals(Handler onStop) : m_OnStop(std::move(onStop))
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // The process has one thread: its mask is the process's.
    if (sigprocmask(SIG_BLOCK, &stop, &m_Previous) != 0)
        throw std::runtime_error(std::string("StopSignals: cannot block the stop signals: ") + std::strerror(errno));
    m_Descriptor = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);
    if (m_Descriptor < 0) {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &m_Previous, nullptr);
        throw std::runtime_error(std::string("StopSignals: cannot open a signal descriptor: ") + std::strerror(error));
    }
    try {
        m_Watch = CoreData::DBus::Watch::Create(m_Descriptor);
    } catch (...) {
        close(m_Descriptor);
        sigprocmask(SIG_SETMASK, &m_Previous, nullptr);
        throw;
    }
    m_Watch->handler = [this](CoreData::IWatch&) { OnReadable(); };
}

StopSignals::~StopSignals()
{
    m_Watch.reset();
    close(m_Descriptor);
    sigprocmask(SIG_SETMASK, &m_Previous, nullptr);
}

void StopSignals::OnReadable()
{
    signalfd_siginfo info;
    while (read(m_Descriptor, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        const int signal = static_cast<int>(info.ssi_signo);
        kit::Log::Notice("Stopping on signal %d (%s)", signal, strsignal(signal));
        if (m_OnStop)
            m_OnStop(signal);
    }
}
