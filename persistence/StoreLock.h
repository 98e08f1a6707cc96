#pragma once

#include <string>

// The mark that one persistence daemon serves a store: an exclusive lock on
// the file "<store>.lock" beside it, held as long as the lock object lives.
// Two daemons on one store would both commit every change and both run every
// import. The lock belongs to the open file, so it stays with a daemon that
// has forked into the background, and it goes when the daemon ends, however
// it ends.
class StoreLock {
public:
    // Creates the lock file if needed and tries to lock it without waiting;
    // throws std::runtime_error when the file cannot be opened.
    explicit StoreLock(const std::string& storePath);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    // False when another process holds the lock.
    bool Held() const { return held; }

private:
    int fd;
    bool held;
};
