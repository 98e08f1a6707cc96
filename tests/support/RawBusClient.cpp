/*
 * Speaks to a D-Bus bus through libdbus directly. WireArg describes an argument by hand and
 * appends it to a message. Its text form matches the one Text renders for received arguments.
 * RawBusClient pumps its own private connection: Call reads until the reply whose serial matches
 * and records the signals that arrived meanwhile. Every message popped goes through Keep, which
 * stores only signals, in arrival order, in signals_ until TakeSignals takes them.
 */
#include "support/RawBusClient.h"

#include <dbus/dbus.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace coredata::test {

namespace {

// %.17g gives enough digits to read the same double back; 0.1 becomes "0.10000000000000001".
std::string NumberText(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

// For example, Joined({"1", "2"}, "[", "]") gives "[1, 2]", and no parts give "[]".
std::string Joined(const std::vector<std::string>& parts, const char* open, const char* close)
{
    std::string text = open;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text + close;
}

// Arrays render in brackets and every other container in parentheses, so a dictionary shows as
// "[(k, v), ...]" and a variant as "(x)". Each container recurses over its elements.
std::string Text(DBusMessageIter* iter)
{
    int type = dbus_message_iter_get_arg_type(iter);
    if (type == DBUS_TYPE_ARRAY || type == DBUS_TYPE_STRUCT || type == DBUS_TYPE_VARIANT || type == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter sub;
        dbus_message_iter_recurse(iter, &sub);
        std::vector<std::string> parts;
        for (; dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID; dbus_message_iter_next(&sub))
            parts.push_back(Text(&sub));
        return type == DBUS_TYPE_ARRAY ? Joined(parts, "[", "]") : Joined(parts, "(", ")");
    }
    // One zero-initialised union receives any basic value; the switch then reads the member that
    // matches the type code.
    DBusBasicValue value{};
    dbus_message_iter_get_basic(iter, &value);
    switch (type) {
    case DBUS_TYPE_BOOLEAN: return value.bool_val ? "true" : "false";
    // The unsigned char is promoted to int, so a byte renders as decimal digits and not as a
    // character.
    case DBUS_TYPE_BYTE: return std::to_string(value.byt);
    case DBUS_TYPE_INT16: return std::to_string(value.i16);
    case DBUS_TYPE_UINT16: return std::to_string(value.u16);
    case DBUS_TYPE_INT32: return std::to_string(value.i32);
    case DBUS_TYPE_UINT32: return std::to_string(value.u32);
    case DBUS_TYPE_INT64: return std::to_string(value.i64);
    case DBUS_TYPE_UINT64: return std::to_string(value.u64);
    case DBUS_TYPE_DOUBLE: return NumberText(value.dbl);
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH:
    case DBUS_TYPE_SIGNATURE: return std::string("\"") + value.str + "\"";
    default: return "?";
    }
}

// libdbus returns null for a header or name that is absent; these become empty strings.
std::string Str(const char* text)
{
    return text ? text : "";
}

} // namespace

WireArg::WireArg(char type, std::string signature, std::string text)
    : type_(type), signature_(std::move(signature)), text_(std::move(text))
{
}

// Every integer is held widened to int64; AppendTo narrows it back to the width of its type code.
WireArg WireArg::Integer(char type, int64_t value)
{
    WireArg arg(type, std::string(1, type), std::to_string(value));
    arg.integer_ = value;
    return arg;
}

WireArg WireArg::Bool(bool value)
{
    // Bool reuses the integer path (0 or 1), then replaces the "1"/"0" text with the words Text
    // renders.
    WireArg arg = Integer('b', value);
    arg.text_ = value ? "true" : "false";
    return arg;
}

WireArg WireArg::Byte(uint8_t value) { return Integer('y', value); }
WireArg WireArg::Int32(int32_t value) { return Integer('i', value); }
WireArg WireArg::UInt16(uint16_t value) { return Integer('q', value); }
WireArg WireArg::UInt32(uint32_t value) { return Integer('u', value); }

WireArg WireArg::Double(double value)
{
    WireArg arg('d', "d", NumberText(value));
    arg.real_ = value;
    return arg;
}

WireArg WireArg::String(const std::string& value)
{
    // The text is quoted without escaping, as Text does too, so a sent and a received string still
    // compare equal.
    WireArg arg('s', "s", "\"" + value + "\"");
    arg.string_ = value;
    return arg;
}

// For example, Struct({Int32(1), String("x")}) has signature "(is)" and text "(1, \"x\")".
WireArg WireArg::Struct(const std::vector<WireArg>& members)
{
    std::string signature = "(";
    std::vector<std::string> texts;
    for (const auto& m : members) {
        signature += m.signature_;
        texts.push_back(m.text_);
    }
    WireArg arg('(', signature + ")", Joined(texts, "(", ")"));
    arg.members_ = members;
    return arg;
}

// string_ holds the element signature, which AppendTo needs to open the array; Array("i", {}) has
// signature "ai" and text "[]".
WireArg WireArg::Array(const std::string& elementSignature, const std::vector<WireArg>& elements)
{
    std::vector<std::string> texts;
    for (const auto& e : elements)
        texts.push_back(e.text_);
    WireArg arg('a', "a" + elementSignature, Joined(texts, "[", "]"));
    arg.string_ = elementSignature;
    arg.members_ = elements;
    return arg;
}

void WireArg::AppendTo(DBusMessageIter* iter) const
{
    // The value is copied into the lambda and its address passed, since libdbus reads the value
    // through a pointer; for a string that is a pointer to the char pointer.
    auto basic = [iter](int code, auto value) { return dbus_message_iter_append_basic(iter, code, &value) != 0; };
    bool ok = true;
    switch (type_) {
    case 'b': ok = basic(DBUS_TYPE_BOOLEAN, static_cast<dbus_bool_t>(integer_ ? TRUE : FALSE)); break;
    case 'y': ok = basic(DBUS_TYPE_BYTE, static_cast<uint8_t>(integer_)); break;
    case 'i': ok = basic(DBUS_TYPE_INT32, static_cast<int32_t>(integer_)); break;
    case 'q': ok = basic(DBUS_TYPE_UINT16, static_cast<uint16_t>(integer_)); break;
    case 'u': ok = basic(DBUS_TYPE_UINT32, static_cast<uint32_t>(integer_)); break;
    case 'd': ok = basic(DBUS_TYPE_DOUBLE, real_); break;
    case 's': ok = basic(DBUS_TYPE_STRING, string_.c_str()); break;
    case '(':
    case 'a': {
        DBusMessageIter sub;
        bool structure = type_ == '(';
        // Structures are opened with no contained signature, arrays with the element signature,
        // which must fit the members appended into them.
        ok = dbus_message_iter_open_container(iter, structure ? DBUS_TYPE_STRUCT : DBUS_TYPE_ARRAY,
                                              structure ? nullptr : string_.c_str(), &sub);
        for (const auto& m : members_)
            m.AppendTo(&sub);
        // The container is closed only if it opened; a failing member append throws before this.
        ok = ok && dbus_message_iter_close_container(iter, &sub);
        break;
    }
    default:
        throw std::logic_error("WireArg of unknown type");
    }
    if (!ok)
        throw std::runtime_error("out of memory appending " + signature_);
}

// A private connection is not shared within the process. It must say Hello through
// dbus_bus_register before it can talk on the bus, and on failure it is closed before its last
// unref, as private connections require.
RawBusClient::RawBusClient(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    if (!connection_ || !dbus_bus_register(connection_, &error)) {
        std::string text = Str(error.message);
        dbus_error_free(&error);
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
        throw std::runtime_error("cannot connect to " + address + ": " + text);
    }
    // Without this, libdbus would end the test process when the bus drops the connection.
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    uniqueName_ = Str(dbus_bus_get_unique_name(connection_));
}

RawBusClient::~RawBusClient()
{
    // Close before unref, as a private connection needs.
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
}

std::vector<std::string> RawBusClient::ArgumentTexts(DBusMessage* message)
{
    std::vector<std::string> texts;
    DBusMessageIter iter;
    // A message without arguments yields no texts.
    if (!dbus_message_iter_init(message, &iter))
        return texts;
    for (; dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_INVALID; dbus_message_iter_next(&iter))
        texts.push_back(Text(&iter));
    return texts;
}

// Keep owns the message and unrefs it in every case. Only signals are recorded; method calls to
// this client and replies to earlier Send calls are dropped.
void RawBusClient::Keep(DBusMessage* message)
{
    if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_SIGNAL)
        signals_.push_back({Str(dbus_message_get_path(message)), Str(dbus_message_get_interface(message)),
                            Str(dbus_message_get_member(message)), Str(dbus_message_get_signature(message)),
                            ArgumentTexts(message)});
    dbus_message_unref(message);
}

uint32_t RawBusClient::Send(const std::string& destination, const std::string& path, const std::string& interface,
                            const std::string& member, const std::vector<WireArg>& args)
{
    DBusMessage* call = dbus_message_new_method_call(destination.c_str(), path.c_str(),
                                                     interface.empty() ? nullptr : interface.c_str(), member.c_str());
    if (!call)
        throw std::runtime_error("cannot make call " + member);
    DBusMessageIter iter;
    dbus_message_iter_init_append(call, &iter);
    for (const auto& arg : args)
        arg.AppendTo(&iter);
    dbus_uint32_t serial = 0;
    // The connection takes its own reference to the message and fills in its serial, so the call
    // can be released right after.
    bool sent = dbus_connection_send(connection_, call, &serial);
    dbus_message_unref(call);
    if (!sent)
        throw std::runtime_error("cannot send " + member);
    return serial;
}

BusReply RawBusClient::Call(const std::string& destination, const std::string& path, const std::string& interface,
                            const std::string& member, const std::vector<WireArg>& args, int timeoutMs)
{
    const uint32_t serial = Send(destination, path, interface, member, args);
    // Signals kept before this call stay in signals_ and do not appear in signalsBefore;
    // signalsBefore copies the newer ones and leaves them untaken.
    std::size_t signalsAtStart = signals_.size();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Messages already read are looked at first; only then does read_write block for more, up
        // to the time left.
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
            int type = dbus_message_get_type(message);
            bool answer = (type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                          dbus_message_get_reply_serial(message) == serial;
            if (!answer) {
                Keep(message);
                continue;
            }
            BusReply reply;
            reply.error = type == DBUS_MESSAGE_TYPE_ERROR;
            reply.signature = Str(dbus_message_get_signature(message));
            reply.args = ArgumentTexts(message);
            if (reply.error) {
                reply.errorName = Str(dbus_message_get_error_name(message));
                DBusMessageIter first;
                // An error reply's first argument, when it is a string, serves as the message.
                if (dbus_message_iter_init(message, &first) && dbus_message_iter_get_arg_type(&first) == DBUS_TYPE_STRING) {
                    const char* text = nullptr;
                    dbus_message_iter_get_basic(&first, &text);
                    reply.errorMessage = Str(text);
                }
            }
            reply.signalsBefore.assign(signals_.begin() + static_cast<std::ptrdiff_t>(signalsAtStart), signals_.end());
            dbus_message_unref(message);
            return reply;
        }
        // The time left is recomputed each round, so the whole wait stays within timeoutMs; under
        // 1 ms left counts as none.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            throw std::runtime_error("no answer to " + member);
        // read_write returns false once the connection is disconnected.
        if (!dbus_connection_read_write(connection_, static_cast<int>(left)))
            throw std::runtime_error("connection lost waiting for " + member);
    }
}

void RawBusClient::AddMatch(const std::string& rule)
{
    // Broadcast signals reach this connection only for match rules registered with the bus daemon.
    BusReply reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "AddMatch",
                          {WireArg::String(rule)});
    if (reply.error)
        throw std::runtime_error("AddMatch refused: " + reply.errorMessage);
}

bool RawBusClient::WaitForSignals(const std::string& member, std::size_t count, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        while (DBusMessage* message = dbus_connection_pop_message(connection_))
            Keep(message);
        // Every untaken signal with this member counts, including those that came before the wait
        // began; nothing is taken.
        std::size_t seen = 0;
        for (const auto& s : signals_)
            seen += s.member == member ? 1 : 0;
        if (seen >= count)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        // Returns false on time-out or a lost connection.
        if (left <= 0 || !dbus_connection_read_write(connection_, static_cast<int>(left)))
            return false;
    }
}

std::vector<BusSignal> RawBusClient::TakeSignals()
{
    // A zero timeout reads whatever is already waiting without blocking.
    dbus_connection_read_write(connection_, 0);
    while (DBusMessage* message = dbus_connection_pop_message(connection_))
        Keep(message);
    std::vector<BusSignal> taken;
    // The swap leaves signals_ empty for what arrives next.
    taken.swap(signals_);
    return taken;
}

} // namespace coredata::test
