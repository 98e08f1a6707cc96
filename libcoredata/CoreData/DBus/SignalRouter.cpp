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

MessagePtr NewSequenceCall()
{
    const std::string path = std::string(StoreRootPath) + "/Control";
    return MessagePtr(dbus_message_new_method_call(StoreServiceName, path.c_str(),
                                                   "com.quillanverto.CoreData.ServerControl", "Sequence"));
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
    for (DBusPendingCall* pending : asking_) {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
    }
    dbus_connection_remove_filter(connection_->Raw(), FilterStub, this);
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
    if (missed_)
        TakeBaseline();
}

void SignalRouter::WatchForGaps(std::function<void()> missed)
{
    missed_ = std::move(missed);
    if (subscribed_)
        TakeBaseline();
    askTimer_ = TimerFactory::Make(AskIntervalMs, true);
    askTimer_->handler = [this](ITimer&) { Ask(); };
}

void SignalRouter::CheckNumber(DBusMessage* changed)
{
    DBusMessageIter args;
    if (!dbus_message_iter_init(changed, &args) || !dbus_message_iter_next(&args) ||
        dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_UINT64)
        return; // not numbered
    dbus_uint64_t number = 0;
    dbus_message_iter_get_basic(&args, &number);
    if (next_ != 0 && number > next_)
        Gap();
    // A lower number is one sent before the baseline was taken.
    if (number >= next_)
        next_ = number + 1;
}

// Every "Changed" with a later number is sent after the answer, so it is sent to
// this client: the rule for them is in force before the question reaches the data
// store, since the bus keeps the order of what a client sends.
void SignalRouter::TakeBaseline()
{
    MessagePtr call = NewSequenceCall();
    try {
        MessagePtr reply = connection_->Call(call.get());
        next_ = 0;
        if (!TakeAnswer(reply.get()))
            kit::Log::Error("The data store's answer to \"Sequence\" holds no number: a \"Changed\" the bus drops may go "
                            "unnoticed");
    } catch (const ::DBus::Error& error) {
        kit::Log::Error("The data store does not say how many \"Changed\" it has sent (%s): a \"Changed\" the bus "
                        "drops may go unnoticed",
                        error.what());
    }
}

void SignalRouter::Ask()
{
    if (asking_.size() >= AsksUnderWay) {
        dbus_pending_call_cancel(asking_.front());
        dbus_pending_call_unref(asking_.front());
        asking_.pop_front();
    }
    MessagePtr call = NewSequenceCall();
    DBusPendingCall* pending = nullptr;
    // Without a connection the loop ends with it; the call is not asked then.
    if (!dbus_connection_send_with_reply(connection_->Raw(), call.get(), &pending, DBUS_TIMEOUT_INFINITE) || !pending)
        return;
    if (!dbus_pending_call_set_notify(pending, AnsweredStub, this, nullptr)) {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        return;
    }
    asking_.push_back(pending);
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
    auto asked = std::find(asking_.begin(), asking_.end(), pending);
    if (asked != asking_.end()) {
        asking_.erase(asked);
        dbus_pending_call_unref(pending);
    }
    if (!reply)
        return;
    try {
        if (dbus_message_get_type(reply.get()) != DBUS_MESSAGE_TYPE_ERROR && TakeAnswer(reply.get())) {
            askFailed_ = false;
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

bool SignalRouter::TakeAnswer(DBusMessage* reply)
{
    dbus_uint64_t last = 0;
    if (ArgumentMismatch(reply, "t") ||
        !dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT64, &last, DBUS_TYPE_INVALID))
        return false;
    if (next_ != 0 && last >= next_)
        Gap();
    next_ = last + 1;
    return true;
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
            Equal(name, StoreServiceName)) {
            owner_ = newOwner;
            next_ = 0; // a new data store numbers from 1 again
        }
        return false;
    }

    if (!Equal(member, "Changed"))
        return false;
    if (owner_.empty() || !Equal(dbus_message_get_sender(message), owner_.c_str()))
        return false; // not from the data store: changes nothing
    if (missed_)
        CheckNumber(message);
    const char* path = dbus_message_get_path(message);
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
