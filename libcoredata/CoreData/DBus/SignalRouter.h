#pragma once

#include "CoreData/DBus/BusConnection.h"
#include "CoreData/ITimer.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace CoreData::DBus {

class ItemProxy;
class MainLoop;

// The one receiver of the data store's "Changed" signals on a client connection:
// one subscription for all items and a single filter that hands each signal to
// the proxy of its path, so the cost of a message, in the client and in the bus,
// does not grow with the number of items a process holds. Signals of items the
// process does not hold are dropped.
//
// A "Changed" is taken only from the current owner of the data store's name; the
// owner is tracked from the bus's NameOwnerChanged. A "Changed" whose argument does
// not have the item's signature is dropped with an error line. An exception from a
// change handler is kept in the main loop and thrown out of its enter once the bus
// library has finished its dispatch.
//
// Gaps (WatchForGaps). The bus drops what it would queue for a client beyond its
// "max_outgoing_bytes", signals included, and tells neither side. The data store
// numbers its "Changed" (every item's together, from 1, in the order sent): right
// after each it sends "ChangedNumber" with its number from its control object, and
// "Sequence" answers the number of the last one sent. "Changed" keeps its one
// argument, so clients that do not watch for gaps see nothing of this. A client that
// hears every "Changed" and every "ChangedNumber" finds a drop as a number skipped,
// or as a "ChangedNumber" that does not follow exactly one "Changed" (a large
// "Changed" dropped while its small number still fitted). Where nothing follows the
// dropped ones, the question asked every second finds them: its answer comes after
// every signal sent before it, so a number up to the answer that has not arrived by
// then never will.
class SignalRouter {
public:
    SignalRouter(std::shared_ptr<BusConnection> connection, MainLoop& loop);
    ~SignalRouter();
    SignalRouter(const SignalRouter&) = delete;
    SignalRouter& operator=(const SignalRouter&) = delete;

    BusConnection& Connection() { return *connection_; }
    // Whether the message comes from the data store as this router knows it: the
    // owner of its name when the last news of the bus was taken.
    bool FromTheDataStore(DBusMessage* message) const;

    // Delivers the "Changed" of the proxy's item to it from now on.
    void Add(ItemProxy& proxy);
    void Remove(ItemProxy& proxy);

    // From now on calls `missed` whenever a "Changed" of the data store did not
    // arrive: at the "ChangedNumber" after the gap, or at the answer to the question
    // that found it. The watch covers every "Changed" the data store sends after it
    // has answered the first question, which goes out at once, after the rules: every
    // value read after this call. Called from the loop's dispatch; `missed` should
    // only take note, since the dispatch goes on after it.
    void WatchForGaps(std::function<void()> missed);
    // Asks the data store for the number of its last "Changed" at once, and calls
    // `done` once the answer to this question or to a later one has been taken: by
    // then every "Changed" the data store sent before it answered has arrived, or
    // its loss has been reported through `missed`, which comes first. Without a
    // watch for gaps, `done` is called at once. Called from the loop's dispatch,
    // `done` should only take note, as `missed` does.
    void CheckWhole(std::function<void()> done);
    // From now on calls `ended` once the data store that owns its name now (or the
    // first that takes it) no longer does: told by the bus, or found by the question
    // of the gap watch, answered by another or by nobody. The text says how. Called
    // from the loop's dispatch; what it throws leaves the loop's enter, before any
    // message after the end's is delivered.
    void WatchForEnd(std::function<void(const std::string& how)> ended);

private:
    // A question under way, numbered in the order asked.
    struct Question {
        DBusPendingCall* pending;
        std::uint64_t number;
    };

    static DBusHandlerResult FilterStub(DBusConnection*, DBusMessage* message, void* data);
    bool Filter(DBusMessage* message);
    void Subscribe();
    void SendToBus(const char* member, const std::string& rule);

    // The number of a "Changed" as its "ChangedNumber" gives it.
    void CheckNumber(DBusMessage* number);
    // Asks the data store for the number of its last "Changed" without waiting;
    // the answer is handled in the order it arrives.
    DBusPendingCall* Ask();
    // The question under way of that call, or the end of asking_.
    std::deque<Question>::iterator Asked(DBusPendingCall* pending);
    void GiveUp(DBusPendingCall* pending);
    static void AnsweredStub(DBusPendingCall* pending, void* data);
    void Answered(DBusPendingCall* pending);
    // Takes the number of the last "Changed" sent as known to have arrived, or
    // reports it missing; false when the answer holds no number. `first`: the
    // answer to the first question. `checked`: set when the answer came from the
    // present data store, so that its number has been checked.
    bool TakeAnswer(bool first, DBusMessage* reply, bool& checked);
    // Whether the answer shows the watched data store gone (WatchForEnd).
    bool AnsweredByAnother(DBusMessage* reply);
    // A new data store numbers from 1.
    void NumberAfresh();
    void Gap();
    // The data store's name has a new owner, or none (empty).
    void OwnerChanged(const std::string& newOwner);
    // Calls `ended_` once, through the loop.
    void Ended(const std::string& how);
    // Calls `checked_` once an answer to a question from `checkFrom_` on has been taken.
    void Checked(std::uint64_t question);

    std::shared_ptr<BusConnection> connection_;
    MainLoop& loop_;
    std::unordered_map<std::string, std::vector<ItemProxy*>> byPath_;
    bool subscribed_ = false;
    std::string owner_;

    std::function<void()> missed_;
    // The number of the last "Changed" known to have arrived or to be missing;
    // valid once `known_`, from the answer to the first question on.
    bool known_ = false;
    std::uint64_t last_ = 0;
    // The "Changed" heard since the last "ChangedNumber" (or since `last_` was set).
    std::uint64_t heard_ = 0;
    // The first question, until it is answered: its answer gives `last_`.
    DBusPendingCall* baseline_ = nullptr;
    std::shared_ptr<ITimer> askTimer_;
    // The questions under way, oldest first, and the number of the next one.
    std::deque<Question> asking_;
    std::uint64_t nextQuestion_ = 0;
    // Called once a question from `checkFrom_` on is answered (CheckWhole).
    std::function<void()> checked_;
    std::uint64_t checkFrom_ = 0;
    // Called when the data store that `watched_` names ends (WatchForEnd); empty
    // `watched_`: the next owner of the name is watched.
    std::function<void(const std::string&)> ended_;
    std::string watched_;
    // The end has been told; answers are taken as nothing from then on.
    bool endTold_ = false;
    // A failed question has been logged, and none has been answered since.
    bool askFailed_ = false;
};

} // namespace CoreData::DBus
