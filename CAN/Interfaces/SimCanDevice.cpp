#include "CAN/Interfaces/SimCanDevice.h"

#include "kit/Settings.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kit::Interfaces::CAN {

namespace {

const char kJoining[] = ".joining";

std::runtime_error Failure(const std::string& step, const std::string& path, int error)
{
    return std::runtime_error("simulated CAN bus: " + step + " " + path + ": " + std::strerror(error));
}

// Creates the folder when missing; an existing one must be a real folder of this user,
// since everybody who can write it can read the bus.
void EnsureFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        throw Failure("cannot create", path, errno);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0)
        throw Failure("cannot read", path, errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        throw std::runtime_error("simulated CAN bus: " + path + " is not a folder owned by this user");
}

// CLOCK_MONOTONIC in nanoseconds; async-signal-safe.
std::int64_t NowNs() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A write to a FIFO whose reader has gone raises SIGPIPE. It is held back while the
// frames go out, and one that the writes raised is taken back before it is let through.
// A caller that blocks SIGPIPE itself keeps it as it is.
class HoldBackSigpipe {
public:
    HoldBackSigpipe()
    {
        sigemptyset(&m_Pipe);
        sigaddset(&m_Pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_Pipe, &m_Before);
        m_Ours = sigismember(&m_Before, SIGPIPE) == 0;
    }
    ~HoldBackSigpipe()
    {
        if (!m_Ours)
            return;
        if (m_Raised) {
            timespec none{};
            while (sigtimedwait(&m_Pipe, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_Before, nullptr);
    }
    HoldBackSigpipe(const HoldBackSigpipe&) = delete;
    HoldBackSigpipe& operator=(const HoldBackSigpipe&) = delete;

    void Raised() { m_Raised = true; }

private:
    sigset_t m_Pipe;
    sigset_t m_Before;
    bool m_Ours = false;
    bool m_Raised = false;
};

} // namespace

bool SimCanDevice::ValidBusName(const std::string& name)
{
    if (name.empty() || name.size() > 64 || name[0] == '.')
        return false;
    for (char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

SimCanDevice::SimCanDevice(const std::string& busName, Role role) : m_ListenOnly(role == Role::ListenOnly)
{
    if (!ValidBusName(busName))
        throw std::runtime_error("simulated CAN bus: invalid bus name \"" + busName + "\"");
    const std::string base = kit::Settings::CanSimDir();
    EnsureFolder(base);
    m_Folder = base + "/" + busName;
    EnsureFolder(m_Folder);

    // Watch the folder before the first look at it, so that no peer joins unseen.
    m_DirectoryEvents = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_DirectoryEvents < 0)
        throw Failure("cannot watch", m_Folder, errno);
    if (inotify_add_watch(m_DirectoryEvents, m_Folder.c_str(), IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ONLYDIR) < 0) {
        int error = errno;
        close(m_DirectoryEvents);
        throw Failure("cannot watch", m_Folder, error);
    }

    // The FIFO is open for reading before it gets its name, so a sender never finds a
    // peer without a reader. The peer keeps a write end too, so it never reads an end of file.
    static std::atomic<unsigned> serial{0};
    m_Name = std::to_string(getpid()) + "-" + std::to_string(serial++) + (m_ListenOnly ? ".listening" : "");
    const std::string path = m_Folder + "/" + m_Name;
    const std::string joining = path + kJoining;
    unlink(joining.c_str());
    int error = 0;
    if (mkfifo(joining.c_str(), 0600) != 0) {
        error = errno;
    } else {
        m_Queue = open(joining.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_Queue < 0 || rename(joining.c_str(), path.c_str()) != 0)
            error = errno;
    }
    if (error != 0) {
        unlink(joining.c_str());
        if (m_Queue >= 0)
            close(m_Queue);
        close(m_DirectoryEvents);
        throw Failure("cannot join at", path, error);
    }
}

SimCanDevice::~SimCanDevice()
{
    unlink((m_Folder + "/" + m_Name).c_str());
    close(m_Queue);
    ClosePeers();
    close(m_DirectoryEvents);
}

bool SimCanDevice::Write(const can_frame& frame)
{
    if (m_ListenOnly)
        return false;
    if ((!m_PeersKnown || DirectoryChanged()) && !FindPeers())
        return false;
    HoldBackSigpipe sigpipe;
    const Record record{frame, NowNs()};
    for (auto peer = m_Peers.begin(); peer != m_Peers.end();) {
        // What the peer missed goes first, as a record of its own: its reader says so.
        ssize_t n = static_cast<ssize_t>(sizeof record);
        if (peer->missed > 0) {
            const Record missed{can_frame{}, -static_cast<std::int64_t>(peer->missed)};
            n = write(peer->fd, &missed, sizeof missed);
            if (n == static_cast<ssize_t>(sizeof missed))
                peer->missed = 0;
        }
        if (n == static_cast<ssize_t>(sizeof record))
            n = write(peer->fd, &record, sizeof record);
        if (n == static_cast<ssize_t>(sizeof record)) {
            ++peer;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ++m_Dropped;
            ++peer->missed;
            ++peer;
        } else {
            // The peer's reader is gone (EPIPE).
            if (n < 0 && errno == EPIPE)
                sigpipe.Raised();
            ForgetDeadPeer(*peer);
            peer = m_Peers.erase(peer);
        }
    }
    return true;
}

namespace {

// Async-signal-safe name tests (no library call).
bool SameName(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

bool IsJoiningName(const char* name)
{
    std::size_t length = 0;
    while (name[length])
        ++length;
    const std::size_t end = sizeof kJoining - 1;
    return length >= end && SameName(name + length - end, kJoining);
}

// One entry as the kernel's getdents64 gives it.
struct DirectoryEntry {
    ino64_t inode;
    off64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];
};

} // namespace

bool SimCanDevice::WriteUrgently(const can_frame* frames, std::size_t count) noexcept
{
    if (m_ListenOnly)
        return false;
    const int folder = open(m_Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    bool all = true;
    alignas(8) char entries[2048];
    for (;;) {
        const long got = syscall(SYS_getdents64, folder, entries, sizeof entries);
        if (got <= 0) {
            all = all && got == 0;
            break;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const DirectoryEntry*>(entries + at);
            at += entry->length;
            const char* name = entry->name;
            if (name[0] == '.' || SameName(name, m_Name.c_str()) || IsJoiningName(name) ||
                (entry->type != DT_FIFO && entry->type != DT_UNKNOWN))
                continue;
            const int peer = openat(folder, name, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
            if (peer < 0)
                continue; // no reader: a peer that died
            struct stat info {};
            if (fstat(peer, &info) == 0 && S_ISFIFO(info.st_mode))
                for (std::size_t i = 0; i < count; ++i) {
                    const Record record{frames[i], NowNs()};
                    all = write(peer, &record, sizeof record) == static_cast<ssize_t>(sizeof record) && all;
                }
            close(peer);
        }
    }
    close(folder);
    return all;
}

ICanDevice::ReadResult SimCanDevice::Read(can_frame& frame, timespec& reached)
{
    // Records are written whole and read whole, so a read never splits one.
    Record record{};
    ReadResult result = ReadFrom(m_Queue, &record, sizeof record);
    // A sender's count of the frames this queue had no room for stands in a record of
    // its own, before the sender's next frame.
    while (result == ReadResult::Frame && record.sentNs < 0) {
        m_ReceiveDrops += static_cast<std::uint64_t>(-record.sentNs);
        result = ReadFrom(m_Queue, &record, sizeof record);
    }
    if (result != ReadResult::Frame)
        return result;
    frame = record.frame;
    reached = timespec{static_cast<time_t>(record.sentNs / 1000000000), static_cast<long>(record.sentNs % 1000000000)};
    return result;
}

bool SimCanDevice::DirectoryChanged()
{
    bool changed = false;
    alignas(inotify_event) char events[4096];
    while (read(m_DirectoryEvents, events, sizeof events) > 0)
        changed = true;
    return changed;
}

bool SimCanDevice::FindPeers()
{
    // The events so far are answered by this look at the folder; what a peer missed
    // stays with it.
    DirectoryChanged();
    std::vector<Peer> before = m_Peers;
    m_Peers.clear();
    for (const Peer& peer : before)
        close(peer.fd);
    DIR* folder = opendir(m_Folder.c_str());
    if (!folder)
        return false;
    while (dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == m_Name || EndsWith(name, kJoining))
            continue;
        const std::string path = m_Folder + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            // A FIFO without a reader was left by a peer that died.
            if (errno == ENXIO)
                unlink(path.c_str());
            continue;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
            close(fd);
            continue;
        }
        std::uint64_t missed = 0;
        for (const Peer& peer : before)
            if (peer.path == path)
                missed = peer.missed;
        m_Peers.push_back({path, fd, missed});
    }
    closedir(folder);
    m_PeersKnown = true;
    return true;
}

void SimCanDevice::ClosePeers()
{
    for (const Peer& peer : m_Peers)
        close(peer.fd);
    m_Peers.clear();
}

void SimCanDevice::ForgetDeadPeer(const Peer& peer)
{
    // Remove the name only while it still is the dead peer's FIFO.
    struct stat opened {}, named {};
    if (fstat(peer.fd, &opened) == 0 && lstat(peer.path.c_str(), &named) == 0 && opened.st_ino == named.st_ino &&
        opened.st_dev == named.st_dev)
        unlink(peer.path.c_str());
    close(peer.fd);
}

} // namespace kit::Interfaces::CAN
