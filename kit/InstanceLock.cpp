#include "kit/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kit {

namespace {

// The id in the file: decimal digits ended by a line end; 0 for anything else.
pid_t ReadHolder(int fd)
{
    char text[32] = {};
    const ssize_t length = pread(fd, text, sizeof text - 1, 0);
    if (length <= 0)
        return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return end != text && *end == '\n' && pid > 0 ? static_cast<pid_t>(pid) : 0;
}

int OpenFile(const char* path, int flags, mode_t mode)
{
    return open(path, flags, mode);
}

} // namespace

InstanceLock::InstanceLock(const std::string& path, Opener openLock, File file) : m_Path(path), m_File(file)
{
    const int flags = file == File::Own ? O_RDWR | O_CREAT : O_RDONLY;
    m_Fd = (openLock ? openLock : &OpenFile)(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0644);
    if (m_Fd < 0) {
        m_Error = errno;
        m_Failure = "cannot open " + path + ": " + std::strerror(m_Error);
        return;
    }
    int result;
    do {
        result = flock(m_Fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_Held = true;
        NoteHolder();
        return;
    }
    const int error = errno;
    if (error == EWOULDBLOCK) {
        m_Holder = ReadHolder(m_Fd);
    } else {
        m_Error = error;
        m_Failure = "cannot lock " + path + ": " + std::strerror(error);
    }
    close(m_Fd);
    m_Fd = -1;
}

InstanceLock::~InstanceLock()
{
    if (m_Fd >= 0)
        close(m_Fd);
}

void InstanceLock::NoteHolder()
{
    if (!m_Held || m_File != File::Own)
        return;
    // The id with its line end over the old text, then the rest of a longer old text
    // cut off: the file is never empty on the way.
    const std::string text = std::to_string(getpid()) + "\n";
    if (pwrite(m_Fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
        const int cut = ftruncate(m_Fd, static_cast<off_t>(text.size()));
        (void)cut; // what follows the line end is never read
    }
}

pid_t InstanceLock::HolderNamedIn(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return 0;
    const pid_t holder = ReadHolder(fd);
    close(fd);
    return holder;
}

std::string InstanceLock::HeldBy() const
{
    const std::string holder = m_Holder > 0 ? "process " + std::to_string(m_Holder) : std::string("a process");
    return holder + " holds the lock on " + m_Path;
}

} // namespace kit
