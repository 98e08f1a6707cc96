#pragma once

#include <string>
#include <sys/types.h>

namespace kit {

// The mark that one process serves something that two must never serve at once (a
// store, a truck): an exclusive lock (flock) on a lock file, held as long as the lock
// object lives. The lock belongs to the open file, so it stays with a process that has
// forked into the background, and it goes when the process ends, however it ends: a
// lock file left by a process that died blocks no one.
//
// The holder writes its process id into the file, so that a process refused can name
// the one that holds it.
class InstanceLock {
public:
    // Creates the lock file if needed and tries to lock it without waiting; when it is
    // taken, writes this process's id into it. Throws std::runtime_error when the file
    // cannot be opened or the lock fails otherwise than by being held.
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the lock.
    bool Held() const { return m_Held; }
    // For a lock not held: the id the holder wrote, 0 when the file names none.
    pid_t HolderPid() const { return m_Holder; }
    const std::string& Path() const { return m_Path; }

    // Writes this process's id into the held lock file again: after a fork into the
    // background, the process that holds it now.
    void NoteHolder();

private:
    std::string m_Path;
    int m_Fd = -1;
    bool m_Held = false;
    pid_t m_Holder = 0;
};

} // namespace kit
