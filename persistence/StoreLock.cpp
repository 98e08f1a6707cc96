#include "persistence/StoreLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

StoreLock::StoreLock(const std::string& storePath) : fd(-1), held(false)
{
    const std::string path = storePath + ".lock";
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("Opening " + path + ": " + std::strerror(errno));
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        held = true;
        return;
    }
    int error = errno;
    close(fd);
    fd = -1;
    if (error != EWOULDBLOCK)
        throw std::runtime_error("Locking " + path + ": " + std::strerror(error));
}

StoreLock::~StoreLock()
{
    if (fd >= 0)
        close(fd);
}
