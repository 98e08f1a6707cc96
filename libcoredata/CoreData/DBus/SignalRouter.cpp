#include "CoreData/DBus/SignalRouter.h"

#include "CoreData/DBus/ItemProxy.h"
#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/MainLoop.h"
#include "CoreData/DBus/WireCheck.h"
#include "CoreData/TimerFactory.h"
#include "kit/Log.h"

#include <algorithm>
#include <cstring>
#include <dbus-c++/error.h>

namespace CoreData::DBus {

namespace {

const char* const BusName = "org.freedesktop.DBus";
const char* const BusPath = "/org/freedesktop/DBus";

// How often the data store is asked for the number of its last "Changed".
const int AskIntervalMs = 1000;
// The questions under way at most. The bus may drop an answer as it drops
// signals, so a question is asked every interval whether the last was answered
// or not; the oldest beyond these is given up.
const std::size_t AsksUnderWay = 4;

bool Equal(const char* a, const char* b)
{
    return a && b && std::strcmp(a, b) == 0;
}

const char* const ControlInterface = "com.quillanverto.CoreData.ServerControl";

const std::string& ControlPath()
{
    static const std::string path = std::string(StoreRootPath) + "/Control";
    return path;
}

const std::string& ItemPathPrefix()
{
    static const std::string prefix = std::string(StoreRootPath) + "/Datum/";
    return prefix;
}

MessagePtr NewSequenceCall()
{
    return MessagePtr(dbus_message_new_method_call(StoreServiceName, ControlPath().c_str(), ControlInterface, "Sequence"));
}

} // namespace

SignalRouter::SignalRouter(std::shared_ptr<BusConnection> connection, MainLoop& loop)
    : connection_(std::move(connection)), loop_(loop)
{
    dbus_connection_add_filter(connection_->Raw(), FilterStub, this, nullptr);
}

SignalRouter::~SignalRouter()
{
    askTimer_.reset();
    for (const Question& question : asking_) {
        dbus_pending_call_cancel(question.pending);
        dbus_pending_call_unref(question.pending);
    }
    dbus_connection_remove_filter(connection_->Raw(), FilterStub, this);
}

bool SignalRouter::FromTheDataStore(DBusMessage* message) const
{
    return !owner_.empty() && Equal(dbus_message_get_sender(message), owner_.c_str());
}

void SignalRouter::Add(ItemProxy& proxy)
{
    if (!subscribed_)
        Subscribe();
    byPath_[proxy.Path()].push_back(&proxy);
}

void SignalRouter::Remove(ItemProxy& proxy)
{
    auto it = byPath_.find(proxy.Path());
    if (it == byPath_.end())
        return;
    auto& proxies = it->second;
    proxies.erase(std::remove(proxies.begin(), proxies.end(), &proxy), proxies.end());
    if (proxies.empty())
        byPath_.erase(it);
}

// One rule for the "Changed" of every item, however many the process holds: the
// bus then checks one rule per message for this client, not one per item. The
// owner's unique name is asked once; from then on the bus reports each change of
// owner, in order with the owners' own signals.
void SignalRouter::Subscribe()
{
    subscribed_ = true;
    SendToBus("AddMatch", std::string("type='signal',sender='") + StoreServiceName + "',member='Changed',path_namespace='" +
                              StoreRootPath + "/Datum'");
    SendToBus("AddMatch", std::string("type='signal',sender='") + BusName + "',path='" + BusPath + "',interface='" +
                              BusName + "',member='NameOwnerChanged',arg0='" + StoreServiceName + "'");
    MessagePtr call(dbus_message_new_method_call(BusName, BusPath, BusName, "GetNameOwner"));
    const char* service = StoreServiceName;
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
    try {
        MessagePtr reply = connection_->Call(call.get());
        const char* owner = nullptr;
        if (!ArgumentMismatch(reply.get(), "s") &&
            dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
            owner_ = owner;
    } catch (const ::DBus::Error&) {
        owner_.clear(); // nobody owns the name at the moment
    }
}

// The answer to the first question comes after every signal the data store sent
// before it, and every "Changed" and "ChangedNumber" sent after it comes to this
// client: the rules are in force before the question reaches the data store, since
// the bus keeps the order of what a client sends. So the watch starts at that
// answer, whichever rule took effect first; what arrives before it is not checked.
void SignalRouter::WatchForGaps(std::function<void()> missed)
{
    missed_ = std::move(missed);
    if (!subscribed_)
        Subscribe();
    SendToBus("AddMatch", std::string("type='signal',sender='") + StoreServiceName + "',path='" + ControlPath() +
                              "',interface='" + ControlInterface + "',member='ChangedNumber'");
    known_ = false;
    heard_ = 0;
    baseline_ = Ask();
    askTimer_ = TimerFactory::Make(AskIntervalMs, true);
    askTimer_->handler = [this](ITimer&) { Ask(); };
}

// The question's answer comes after every signal the data store sent before it;
// should the bus drop the answer, the next question every second does as well.
void SignalRouter::CheckWhole(std::function<void()> done)
{
    if (!missed_) {
        done();
        return;
    }
    checked_ = std::move(done);
    checkFrom_ = nextQuestion_;
    Ask();
}

void SignalRouter::Checked(std::uint64_t question)
{
    if (!checked_ || question < checkFrom_)
        return;
    std::function<void()> done = std::move(checked_);
    checked_ = nullptr;
    try {
        done();
    } catch (...) {
        loop_.Defer(std::current_exception());
    }
}

void SignalRouter::WatchForEnd(std::function<void(const std::string& how)> ended)
{
    if (!subscribed_)
        Subscribe();
    ended_ = std::move(ended);
    watched_ = owner_;
}

void SignalRouter::Ended(const std::string& how)
{
    if (!ended_ || endTold_)
        return;
    endTold_ = true;
    const std::function<void(const std::string&)> ended = ended_;
    try {
        ended(how);
    } catch (...) {
        loop_.Defer(std::current_exception()); // delivers nothing after this message
    }
}

void SignalRouter::OwnerChanged(const std::string& newOwner)
{
    owner_ = newOwner;
    if (missed_)
        NumberAfresh();
    if (!ended_ || endTold_)
        return;
    if (watched_.empty())
        watched_ = newOwner;
    else if (newOwner != watched_)
        Ended(newOwner.empty() ? "nobody owns its name now" : "its name is owned by " + newOwner + " now");
}

// The bus may have dropped the news of a new owner, as it drops signals; the
// question goes to the name, and whoever owns it answers.
bool SignalRouter::AnsweredByAnother(DBusMessage* reply)
{
    if (endTold_)
        return true; // nothing is checked against a data store gone
    if (!ended_)
        return false;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* name = dbus_message_get_error_name(reply);
        if (watched_.empty() ||
            !(Equal(name, DBUS_ERROR_SERVICE_UNKNOWN) || Equal(name, DBUS_ERROR_NAME_HAS_NO_OWNER)))
            return false;
        Ended("nobody owns its name now");
        return true;
    }
    const char* sender = dbus_message_get_sender(reply);
    if (!sender)
        return false;
    if (watched_.empty()) {
        watched_ = sender;
        return false;
    }
    if (Equal(sender, watched_.c_str()))
        return false;
    Ended(std::string("its name is owned by ") + sender + " now");
    return true;
}

// The data store sends a "Changed", then at once its "ChangedNumber": anything else
// between two numbers is a drop.
void SignalRouter::CheckNumber(DBusMessage* number)
{
    dbus_uint64_t sequence = 0;
    if (!known_ || ArgumentMismatch(number, "t") ||
        !dbus_message_get_args(number, nullptr, DBUS_TYPE_UINT64, &sequence, DBUS_TYPE_INVALID))
        return;
    const bool whole = sequence == last_ + 1 && heard_ == 1;
    last_ = sequence;
    heard_ = 0;
    if (!whole)
        Gap();
}

DBusPendingCall* SignalRouter::Ask()
{
    if (asking_.size() >= AsksUnderWay)
        GiveUp(asking_.front().pending);
    MessagePtr call = NewSequenceCall();
    DBusPendingCall* pending = nullptr;
    const std::uint64_t number = nextQuestion_++;
    // Without a connection the loop ends with it; the call is not asked then.
    if (!dbus_connection_send_with_reply(connection_->Raw(), call.get(), &pending, DBUS_TIMEOUT_INFINITE) || !pending)
        return nullptr;
    if (!dbus_pending_call_set_notify(pending, AnsweredStub, this, nullptr)) {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return nullptr;
    }
    asking_.push_back(Question{pending, number});
    return pending;
}

std::deque<SignalRouter::Question>::iterator SignalRouter::Asked(DBusPendingCall* pending)
{
    return std::find_if(asking_.begin(), asking_.end(),
                        [pending](const Question& question) { return question.pending == pending; });
}

void SignalRouter::GiveUp(DBusPendingCall* pending)
{
    asking_.erase(Asked(pending));
    if (pending == baseline_)
        baseline_ = nullptr;
    dbus_pending_call_cancel(pending);
    dbus_pending_call_unref(pending);
}

void SignalRouter::AnsweredStub(DBusPendingCall* pending, void* data)
{
    static_cast<SignalRouter*>(data)->Answered(pending);
}

// Called by the bus library as it dispatches the answer, after every message that
// arrived before it.
void SignalRouter::Answered(DBusPendingCall* pending)
{
    MessagePtr reply(dbus_pending_call_steal_reply(pending));
    const bool first = pending == baseline_;
    if (first)
        baseline_ = nullptr;
    auto asked = Asked(pending);
    // A question not found is none of the gap watch's: it checks nothing.
    std::uint64_t question = 0;
    bool ours = false;
    if (asked != asking_.end()) {
        question = asked->number;
        ours = true;
        asking_.erase(asked);
        dbus_pending_call_unref(pending);
    }
    if (!reply)
        return;
    try {
        if (AnsweredByAnother(reply.get()))
            return;
        bool checked = false;
        if (TakeAnswer(first, reply.get(), checked)) {
            askFailed_ = false;
            if (checked && ours)
                Checked(question);
            return;
        }
        if (!askFailed_) {
            askFailed_ = true;
            const char* name = dbus_message_get_error_name(reply.get());
            kit::Log::Error("The data store does not say how many \"Changed\" it has sent (%s): a \"Changed\" the bus "
                            "drops may go unnoticed",
                            name ? name : "no number in its answer");
        }
    } catch (...) {
        loop_.Defer(std::current_exception()); // never through the bus library's C code
    }
}

bool SignalRouter::TakeAnswer(bool first, DBusMessage* reply, bool& checked)
{
    dbus_uint64_t answered = 0;
    if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR || ArgumentMismatch(reply, "t") ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT64, &answered, DBUS_TYPE_INVALID))
        return false;
    if (!Equal(dbus_message_get_sender(reply), owner_.c_str()))
        return true; // a data store gone since: its numbers are not the present one's
    checked = true;
    // Before the first answer nothing was checked: a later one that comes first
    // means the bus dropped the first, and what was sent meanwhile is not known to
    // have arrived.
    const bool whole = known_ ? answered == last_ && heard_ == 0 : first;
    known_ = true;
    last_ = answered;
    heard_ = 0;
    if (!whole)
        Gap();
    return true;
}

// Its first "Changed" is number 1, and nothing it sent before it owned the name
// reaches this client through the rules, which name the data store's service.
void SignalRouter::NumberAfresh()
{
    known_ = !owner_.empty();
    last_ = 0;
    heard_ = 0;
    baseline_ = nullptr;
}

void SignalRouter::Gap()
{
    try {
        missed_();
    } catch (...) {
        loop_.Defer(std::current_exception());
    }
}

// Match rules go out without waiting: the bus handles a client's messages in order,
// so a rule is in force before any later call of the client reaches the server.
void SignalRouter::SendToBus(const char* member, const std::string& rule)
{
    MessagePtr call(dbus_message_new_method_call(BusName, BusPath, BusName, member));
    const char* text = rule.c_str();
    dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
    connection_->Post(call.get());
}

DBusHandlerResult SignalRouter::FilterStub(DBusConnection*, DBusMessage* message, void* data)
{
    return static_cast<SignalRouter*>(data)->Filter(message) ? DBUS_HANDLER_RESULT_HANDLED
                                                              : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

bool SignalRouter::Filter(DBusMessage* message)
{
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL)
        return false;
    const char* member = dbus_message_get_member(message);

    if (Equal(member, "NameOwnerChanged") && Equal(dbus_message_get_sender(message), BusName) &&
        Equal(dbus_message_get_interface(message), BusName)) {
        const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
        if (!ArgumentMismatch(message, "sss") &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &oldOwner,
                                  DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID) &&
            Equal(name, StoreServiceName))
            OwnerChanged(newOwner);
        return false;
    }

    const bool changed = Equal(member, "Changed");
    if (!changed && !Equal(member, "ChangedNumber"))
        return false;
    if (owner_.empty() || !Equal(dbus_message_get_sender(message), owner_.c_str()))
        return false; // not from the data store: changes nothing
    const char* path = dbus_message_get_path(message);
    if (!changed) {
        if (!missed_ || !Equal(path, ControlPath().c_str()) ||
            !Equal(dbus_message_get_interface(message), ControlInterface))
            return false;
        CheckNumber(message);
        return true;
    }
    if (missed_ && path && std::strncmp(path, ItemPathPrefix().c_str(), ItemPathPrefix().size()) == 0)
        ++heard_;
    auto found = path ? byPath_.find(path) : byPath_.end();
    if (found == byPath_.end())
        return false;
    ItemProxy* target = nullptr;
    const char* interface = dbus_message_get_interface(message);
    for (ItemProxy* proxy : found->second)
        if (Equal(interface, proxy->Interface().c_str()))
            target = proxy;
    if (!target)
        return false;
    if (const char* mismatch = ArgumentMismatch(message, target->Signature())) {
        kit::Log::Error("Dropped a \"Changed\" of %s: %s", path, mismatch);
        return true;
    }
    try {
        target->ChangedStub(message);
    } catch (...) {
        loop_.Defer(std::current_exception()); // never through the bus library's C code
    }
    return true;
}

} // namespace CoreData::DBus
