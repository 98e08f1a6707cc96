#pragma once

#include <string>
#include <sys/types.h>

namespace kit {

// The mark that one process serves something that two must never serve at once (a
// store, a truck, a CAN bus): an exclusive lock (flock) on a lock file, held as long as
// the lock object lives. The lock belongs to the open file, so it stays with a process
// that has forked into the background, and it goes when the process ends, however it
// ends: a lock file left by a process that died blocks no one.
//
// The holder writes its process id into the file, so that a process refused can name
// the one that holds it.
//
// The lock may also be taken on a file that exists already and is only read: the very
// file that is served, where no lock file can be made beside it, or another's lock file,
// to learn whether it is held and by whom. Such a file is opened read-only, and neither
// made nor written.
//
// Taking the lock never throws. It ends in one of three ways: held; held by another
// process (HolderPid names it); or failed (the file could not be opened or locked:
// Error() is the errno, Failure() says which step failed on which path and why). What
// a failure means is the caller's to decide: a program refuses to start, a store that
// cannot be written is served read-only.
class InstanceLock {
public:
    // The open(2) of the lock file. Tests give one that fails as they choose.
    using Opener = int (*)(const char* path, int flags, mode_t mode);

    // What the lock file is: the lock's own, made when missing and written with the
    // holder's id; or an existing file that the lock only reads.
    enum class File { Own, Existing };

    // Creates the lock file if needed and tries to lock it without waiting; when it is
    // taken, writes this process's id into it. An existing file is neither made nor
    // written.
    explicit InstanceLock(const std::string& path, Opener open = nullptr, File file = File::Own);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True while this object holds the lock.
    bool Held() const { return m_Held; }
    // For a lock held by another process: the id the holder wrote, 0 when the file
    // names none.
    pid_t HolderPid() const { return m_Holder; }
    // For a refusal: "process <pid> holds the lock on <path>" ("a process" when the
    // file names none).
    std::string HeldBy() const;
    // The errno of the step that failed, when the lock could not be taken for any
    // reason other than its holder; 0 otherwise.
    int Error() const { return m_Error; }
    // That failure: "cannot open <path>: <reason>" or "cannot lock <path>: <reason>";
    // empty when there is none.
    const std::string& Failure() const { return m_Failure; }
    const std::string& Path() const { return m_Path; }

    // The id a holder wrote into the lock file at the path, read without taking the
    // lock; 0 when the file names none or cannot be read.
    static pid_t HolderNamedIn(const std::string& path);

    // Writes this process's id into the held lock file again: after a fork into the
    // background, the process that holds it now. Nothing for an existing file.
    void NoteHolder();

private:
    std::string m_Path;
    File m_File;
    int m_Fd = -1;
    bool m_Held = false;
    pid_t m_Holder = 0;
    int m_Error = 0;
    std::string m_Failure;
};

} // namespace kit
