#include "CoreData/DBus/WaitingCall.h"

#include "CoreData/DBus/MainLoop.h"
#include "CoreData/SequenceCounter.h"
#include "kit/Log.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <utility>

namespace CoreData::DBus {

namespace {

// The wait under way: when it began (0: none) and its call's text, written as
// characters any thread may read.
SequenceCounter Sequence;
std::atomic<std::int64_t> Since{0};
std::array<std::atomic<char>, 96> What{};

std::function<void()>& Work()
{
    static std::function<void()> work;
    return work;
}

// Marks of the calling thread under way: a wait within the work or within another
// wait is the outer one's.
thread_local int Depth = 0;

void Store(std::int64_t since, const std::string& what)
{
    Sequence.Write([&] {
        const std::size_t length = std::min(what.size(), What.size() - 1);
        for (std::size_t i = 0; i < length; ++i)
            What[i].store(what[i], std::memory_order_relaxed);
        What[length].store('\0', std::memory_order_relaxed);
        Since.store(since, std::memory_order_relaxed);
    });
}

// "Write on GranularActual_kg_km": the call's member and the last part of its object's path.
std::string Describe(DBusMessage* call)
{
    if (!call)
        return "the answer to a call made before";
    const char* member = dbus_message_get_member(call);
    const char* path = dbus_message_get_path(call);
    std::string what = member ? member : "a call";
    if (path) {
        const char* last = std::strrchr(path, '/');
        what += " on ";
        what += last && last[1] ? last + 1 : path;
    }
    return what;
}

} // namespace

WaitingCall::Mark::Mark(DBusMessage* call) : m_Outer(Depth++ == 0)
{
    if (!m_Outer)
        return;
    if (const std::function<void()>& work = Work()) {
        try {
            work();
        } catch (const std::exception& error) {
            kit::Log::Error("WaitingCall: the work before a wait for the bus failed: %s", error.what());
        } catch (...) {
            kit::Log::Error("WaitingCall: the work before a wait for the bus failed");
        }
    }
    Store(MainLoop::Now(), Describe(call));
}

WaitingCall::Mark::~Mark()
{
    --Depth;
    if (m_Outer)
        Store(0, std::string());
}

WaitingCall::Seen WaitingCall::Current()
{
    Seen seen;
    // A mark that changes while it is read is read again; a reader that keeps meeting
    // changes takes the last time it read.
    Sequence.Read(
        [&] {
            seen.since = Since.load(std::memory_order_relaxed);
            seen.what.clear();
            for (const std::atomic<char>& c : What) {
                const char read = c.load(std::memory_order_relaxed);
                if (read == '\0')
                    break;
                seen.what += read;
            }
        },
        100);
    if (seen.since == 0)
        seen.what.clear();
    return seen;
}

void WaitingCall::BeforeEachWait(std::function<void()> work)
{
    Work() = std::move(work);
}

} // namespace CoreData::DBus
