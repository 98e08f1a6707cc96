/*
 * Wraps one pipe whose ends are opened non-blocking and close-on-exec by pipe2, or the constructor
 * throws; Poke writes one byte to a given write end and Take reads one byte back.
 */
#include "app/SelfPipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

SelfPipe::SelfPipe(const char* owner)
{
    if (pipe2(m_Ends, O_NONBLOCK | O_CLOEXEC) != 0)
        throw std::runtime_error(std::string(owner) + ": cannot make the pipe: " + std::strerror(errno));
}

SelfPipe::~SelfPipe()
{
    close(m_Ends[0]);
    close(m_Ends[1]);
}

void SelfPipe::Poke(int writeEnd, unsigned char byte) noexcept
{
    const int saved = errno;
    const ssize_t written = write(writeEnd, &byte, 1);
    (void)written;
    // errno is put back, so a signal handler that pokes leaves the interrupted code's errno as it
    // found it.
    errno = saved;
}

bool SelfPipe::Take(unsigned char& byte) const noexcept
{
    return read(m_Ends[0], &byte, 1) == 1;
}
