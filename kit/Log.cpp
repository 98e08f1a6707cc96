#include "kit/Log.h"

#include "kit/Settings.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <paths.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kit {

namespace {

std::mutex sinkMutex;
Log::Sink& CurrentSink()
{
    static Log::Sink sink;
    return sink;
}

// Appends the formatted text to the string; the arguments stay usable.
void AppendFormatted(std::string& text, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return;
    const std::size_t at = text.size();
    text.resize(at + static_cast<std::size_t>(length) + 1);
    va_copy(copy, args);
    std::vsnprintf(&text[at], static_cast<std::size_t>(length) + 1, format, copy);
    va_end(copy);
    text.resize(at + static_cast<std::size_t>(length));
}

std::string Format(const char* format, va_list args)
{
    std::string text;
    AppendFormatted(text, format, args);
    return text;
}

// The head of a copy, "<facility|priority>program: ", as syslog would write it.
void AppendHead(std::string& datagram, int priority)
{
    char number[16];
    std::snprintf(number, sizeof number, "<%d>", LOG_DAEMON | priority);
    datagram += number;
    datagram += program_invocation_short_name;
    datagram += ": ";
}

using Clock = std::chrono::steady_clock;

// How long one send of the copies' thread waits for room before it looks again whether
// the program ends.
constexpr long SendWaitMs = 100;
// How long the program's end waits for the listener to take the copies still held, and
// then for room for the line that says how many it did not take.
constexpr auto EndWait = std::chrono::milliseconds(1000);
constexpr auto EndNoteWait = std::chrono::milliseconds(250);
// A held copy's buffer up to this size serves the next lines; a longer one is given back.
constexpr std::size_t KeptBuffer = 1024;

enum class Sent { Yes, Full, TooLong, NoListener, TimeUp };

Sent SendTo(int fd, const sockaddr_un& to, const std::string& datagram, int flags)
{
    const auto* address = reinterpret_cast<const sockaddr*>(&to);
    ssize_t sent;
    do
        sent = sendto(fd, datagram.data(), datagram.size(), flags | MSG_NOSIGNAL, address, sizeof to);
    while (sent < 0 && errno == EINTR);
    if (sent == static_cast<ssize_t>(datagram.size()))
        return Sent::Yes;
    if (sent >= 0 || errno == EMSGSIZE)
        return Sent::TooLong;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS || errno == ENOMEM)
        return Sent::Full;
    return Sent::NoListener; // no socket at the path, or nobody bound to it
}

// Lines the listener did not get, by why: its queue stayed full (the copies held in the
// program had no room, or the program ended while they waited), no listener was bound to
// the socket, or a line was longer than a datagram may be.
struct LostLines {
    unsigned long queueFull = 0;
    unsigned long noListener = 0;
    unsigned long tooLong = 0;

    unsigned long Total() const { return queueFull + noListener + tooLong; }
    bool Any() const { return Total() > 0; }
    // One line lost for the reason the send gave.
    void Count(Sent why)
    {
        if (why == Sent::TooLong)
            ++tooLong;
        else if (why == Sent::NoListener)
            ++noListener;
        else
            ++queueFull;
    }
    LostLines& operator+=(const LostLines& other)
    {
        queueFull += other.queueFull;
        noListener += other.noListener;
        tooLong += other.tooLong;
        return *this;
    }
};

// Whether a system log takes lines: the C library's syslog sends to _PATH_LOG, and
// keeps nothing where no socket there accepts a connection.
bool SystemLogListens()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", _PATH_LOG);
    for (int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
        if (fd < 0)
            continue;
        const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (connected)
            return true;
    }
    return false;
}

// The copies of the lines for the listener named by COREDATA_LOG_SOCKET.
//
// A copy goes at once, without waiting, while the listener's queue has room. When it has
// none, the copy is held here, and a thread of the copies' own sends the held copies, in
// order, as the listener takes lines; the lines that come meanwhile are held behind
// them. At most Log::HeldCopies are held, of at most Log::HeldBytes together: a line that
// finds no room there is lost to the listener and counted, and the count goes to the
// listener in its place, once the copies held before it went, whether or not the program
// logs again. The thread ends when it has nothing left to send. Where no listener is
// bound to the socket, lines are counted and the count goes before the next line that
// finds one.
//
// At the program's end (exit) the held copies get up to EndWait to go; those still held
// then are counted and the count goes if the listener takes it within EndNoteWait. A
// fork waits as long for the held copies (a daemon's parent ends without exit); copies
// held still go from the child.
class Copies {
public:
    static Copies& The()
    {
        static Copies* copies = new Copies(); // used up to the process's very end, by its thread too
        return *copies;
    }

    // The line's copy, from the thread that logs: never waits for the listener.
    void Send(int priority, const char* format, va_list args, const std::string& path)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (fd_ < 0 || !Address(path))
            return;
        next_.clear();
        AppendHead(next_, priority);
        AppendFormatted(next_, format, args);
        if (running_ || count_ > 0) {
            Hold();
            return;
        }
        if (lost_.Any()) {
            const Sent sent = SendTo(fd_, to_, LostNote(lost_), MSG_DONTWAIT);
            if (sent == Sent::Full) {
                Hold();
                return;
            }
            if (sent != Sent::Yes) {
                // The note did not go, so neither may the line after it.
                lost_.Count(sent);
                return;
            }
            lost_ = LostLines{};
        }
        const Sent sent = SendTo(fd_, to_, next_, MSG_DONTWAIT);
        if (sent == Sent::Full)
            Hold();
        else if (sent != Sent::Yes)
            lost_.Count(sent);
    }

private:
    // The copy that says how many lines the listener did not get at this place. Whether a
    // system log takes lines is asked at most once a second (a program whose listener is
    // gone builds one for every line).
    std::string LostNote(const LostLines& lost)
    {
        const Clock::time_point now = Clock::now();
        if (systemLogAsked_ == Clock::time_point{} || now - systemLogAsked_ >= std::chrono::seconds(1)) {
            systemLog_ = SystemLogListens();
            systemLogAsked_ = now;
        }
        const unsigned long total = lost.Total();
        std::string note;
        AppendHead(note, LOG_WARNING);
        note += std::to_string(total);
        note += total == 1 ? " log line" : " log lines";
        note += " lost here: ";
        const struct {
            unsigned long lines;
            const char* why;
        } reasons[] = {{lost.queueFull, "the listener's queue stayed full"},
                       {lost.noListener, "no listener was bound to the socket"},
                       {lost.tooLong, "too long for a datagram"}};
        bool first = true;
        for (const auto& reason : reasons) {
            if (reason.lines == 0)
                continue;
            if (!first)
                note += ", ";
            // One reason for all of them needs no count of its own.
            if (reason.lines != total)
                note += std::to_string(reason.lines) + " as ";
            note += reason.why;
            first = false;
        }
        if (systemLog_)
            note += total == 1 ? " (the system log has it)" : " (the system log has them)";
        return note;
    }

    struct Held {
        std::string datagram;
        // Lines lost just before this one, not said yet.
        LostLines lostBefore;
    };

    Copies()
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return;
        const timeval wait{SendWaitMs / 1000, (SendWaitMs % 1000) * 1000};
        setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        pthread_atfork([] { The().BeforeFork(); }, [] { The().mutex_.unlock(); }, [] { The().InForkedChild(); });
        std::atexit([] { The().AtEnd(); });
    }

    // The listener's address from its path; false when the path does not fit.
    bool Address(const std::string& path)
    {
        if (path == path_)
            return true;
        if (path.size() >= sizeof to_.sun_path)
            return false;
        path_ = path;
        to_ = sockaddr_un{};
        to_.sun_family = AF_UNIX;
        path.copy(to_.sun_path, path.size());
        return true;
    }

    // Holds the copy in next_ behind the others, or counts it lost when they fill the room.
    void Hold()
    {
        if (count_ == held_.size() || heldBytes_ + next_.size() > Log::HeldBytes) {
            lost_.Count(Sent::Full);
        } else {
            Held& slot = held_[(first_ + count_) % held_.size()];
            slot.datagram.swap(next_); // the slot's old buffer serves the next line
            slot.lostBefore = lost_;
            lost_ = LostLines{};
            heldBytes_ += slot.datagram.size();
            ++count_;
        }
        if (!running_)
            StartThread();
    }

    void StartThread()
    {
        // The thread takes no signal: they stay the program's own threads'.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            std::thread([this] { Run(); }).detach();
            running_ = true;
        } catch (const std::system_error&) {
            // None now: the copies stay held, and the next line or the end tries again.
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }

    // The copies' thread: sends what is held, then what was lost after it, and ends.
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (TimeIsUp()) {
                // The program ends: what is still held is lost, and said if the listener
                // makes room soon.
                while (count_ > 0)
                    DropFirst(Sent::Full);
                if (lost_.Any()) {
                    endBy_ = Clock::now() + EndNoteWait;
                    if (SendWaiting(LostNote(lost_), lock) == Sent::Yes)
                        lost_ = LostLines{};
                }
                break;
            }
            if (count_ == 0) {
                if (!lost_.Any())
                    break;
                const LostLines lost = lost_;
                lost_ = LostLines{};
                const Sent sent = SendWaiting(LostNote(lost), lock);
                if (sent == Sent::Yes)
                    continue;
                lost_ += lost;
                if (sent == Sent::TimeUp)
                    continue;
                break; // no listener: said before the next line that finds one
            }
            // The first held copy stays in place while it goes: the thread that logs
            // fills only the places behind it.
            Held& first = held_[first_];
            Sent sent = Sent::Yes;
            if (first.lostBefore.Any()) {
                sent = SendWaiting(LostNote(first.lostBefore), lock);
                if (sent == Sent::Yes)
                    first.lostBefore = LostLines{};
            }
            if (sent == Sent::Yes)
                sent = SendWaiting(first.datagram, lock);
            if (sent == Sent::Yes) {
                Release();
            } else if (sent == Sent::TooLong) {
                DropFirst(Sent::TooLong);
            } else if (sent == Sent::NoListener) {
                while (count_ > 0)
                    DropFirst(Sent::NoListener);
                break;
            }
        }
        running_ = false;
        idle_.notify_all();
    }

    // Sends, waiting for room as long as the listener is there and the end's time is not up;
    // the lock is released meanwhile.
    Sent SendWaiting(const std::string& datagram, std::unique_lock<std::mutex>& lock)
    {
        for (;;) {
            if (TimeIsUp())
                return Sent::TimeUp;
            const int fd = fd_;
            const sockaddr_un to = to_;
            lock.unlock();
            const Sent sent = SendTo(fd, to, datagram, 0);
            lock.lock();
            if (sent != Sent::Full)
                return sent;
        }
    }

    // The first held copy's place is free again; a long line's buffer is given back.
    void Release()
    {
        Held& first = held_[first_];
        heldBytes_ -= first.datagram.size();
        first.lostBefore = LostLines{};
        if (first.datagram.capacity() > KeptBuffer)
            std::string().swap(first.datagram);
        first_ = (first_ + 1) % held_.size();
        --count_;
    }

    // Counts the first held copy lost, for the reason `why`, with the lines lost before it.
    void DropFirst(Sent why)
    {
        LostLines lost = held_[first_].lostBefore;
        lost.Count(why);
        Release();
        if (count_ > 0)
            held_[first_].lostBefore += lost;
        else
            lost_ += lost;
    }

    bool TimeIsUp() const { return ending_ && Clock::now() >= endBy_; }

    void AtEnd()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!running_ && count_ == 0 && !lost_.Any())
            return;
        ending_ = true;
        endBy_ = Clock::now() + EndWait;
        if (!running_)
            StartThread();
        // The thread's last send gives up within EndNoteWait after EndWait, each wait
        // within SendWaitMs.
        idle_.wait_until(lock, endBy_ + EndNoteWait + std::chrono::milliseconds(3 * SendWaitMs),
                         [this] { return !running_; });
    }

    // Lets the held copies go before a fork, for a bounded time, and keeps the state still
    // through it (the lock is held until the fork's end).
    void BeforeFork()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait_for(lock, EndWait, [this] { return !running_; });
        lock.release();
    }

    // The child has no copies' thread: one starts for what is still held.
    void InForkedChild()
    {
        running_ = false;
        if (count_ > 0 || lost_.Any())
            StartThread();
        mutex_.unlock();
    }

    std::mutex mutex_;
    std::condition_variable idle_;
    int fd_ = -1;
    std::string path_;
    sockaddr_un to_{};
    // The line being sent, and the held copies: count_ of them from first_ on, in a ring.
    std::string next_;
    std::array<Held, Log::HeldCopies> held_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::size_t heldBytes_ = 0;
    // Lines lost after the last held copy, not said yet.
    LostLines lost_;
    bool running_ = false;
    bool ending_ = false;
    Clock::time_point endBy_;
    bool systemLog_ = false;
    Clock::time_point systemLogAsked_{};
};

} // namespace

Log::Log()
{
    openlog(nullptr, 0, LOG_DAEMON);
}

Log::~Log() = default;

Log* Log::Instance()
{
    static std::shared_ptr<Log> instance(new Log());
    return instance.get();
}

void Log::SetSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(sinkMutex);
    CurrentSink() = std::move(sink);
}

void Log::Write(int priority, const std::string& format, va_list args)
{
    Deliver(priority, format.c_str(), args);
}

void Log::Send(int priority, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Deliver(priority, format, args);
    va_end(args);
}

void Log::Deliver(int priority, const char* format, va_list args)
{
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex);
        sink = CurrentSink();
    }
    if (sink) {
        sink(priority, Format(format, args));
        return;
    }
    const std::string listener = Settings::LogSocket();
    if (!listener.empty())
        Copies::The().Send(priority, format, args, listener);
    vsyslog(priority, format, args);
}

} // namespace kit
