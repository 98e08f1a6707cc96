#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DBusConnection;
struct DBusMessage;
struct DBusMessageIter;

namespace coredata::test {

// One argument of a bus message, built by hand: its signature, a text form
// and how to append it. The text form is the one RawBusClient gives for the
// arguments it receives, so a value sent and a value read back compare as texts:
// numbers in decimal (doubles with all their digits), true/false, strings in
// double quotes, structures as "(a, b)" and arrays as "[a, b]".
class WireArg {
public:
    static WireArg Bool(bool value);
    static WireArg Byte(uint8_t value);
    static WireArg Int32(int32_t value);
    static WireArg UInt16(uint16_t value);
    static WireArg UInt32(uint32_t value);
    static WireArg Double(double value);
    static WireArg String(const std::string& value);
    static WireArg Struct(const std::vector<WireArg>& members);
    // An array of elements of the given signature (given, so that empty arrays have one).
    static WireArg Array(const std::string& elementSignature, const std::vector<WireArg>& elements);

    const std::string& Signature() const { return signature_; }
    const std::string& Text() const { return text_; }
    void AppendTo(DBusMessageIter* iter) const;

private:
    WireArg(char type, std::string signature, std::string text);
    static WireArg Integer(char type, int64_t value);

    char type_;
    std::string signature_;
    std::string text_;
    int64_t integer_ = 0;
    double real_ = 0;
    std::string string_;
    std::vector<WireArg> members_;
};

// A signal as received.
struct BusSignal {
    std::string path;
    std::string interface;
    std::string member;
    std::string signature;
    std::vector<std::string> args;  // text forms
};

// The answer to a call.
struct BusReply {
    bool error = false;
    std::string errorName;     // for an error reply
    std::string errorMessage;  // its first string argument, if any
    std::string signature;
    std::vector<std::string> args;  // text forms
    // Signals that reached the client between the call and its answer, in order.
    std::vector<BusSignal> signalsBefore;
};

// A bus client on the plain C library, for tests and benchmarks: a private
// connection, registered with the bus, one blocking call at a time. It keeps
// the order of what arrives, so a test can see a signal that came before a reply.
class RawBusClient {
public:
    explicit RawBusClient(const std::string& address);
    ~RawBusClient();
    RawBusClient(const RawBusClient&) = delete;
    RawBusClient& operator=(const RawBusClient&) = delete;

    // Sends the call and returns its serial without reading anything; its reply
    // waits, unread, among what arrives. An empty interface sends it without one.
    uint32_t Send(const std::string& destination, const std::string& path, const std::string& interface,
                  const std::string& member, const std::vector<WireArg>& args = {});
    // An empty interface sends the call without one. The answer is awaited as long
    // as the system's own clients await one (the bus library's default, 25 s).
    BusReply Call(const std::string& destination, const std::string& path, const std::string& interface,
                  const std::string& member, const std::vector<WireArg>& args = {}, int timeoutMs = 25000);

    // Subscribes to the signals the rule matches (a bus match rule).
    void AddMatch(const std::string& rule);
    // Signals received so far and not yet taken, after reading what is waiting.
    std::vector<BusSignal> TakeSignals();
    // Waits until at least `count` untaken signals have this member name, up to the limit.
    bool WaitForSignals(const std::string& member, std::size_t count, int timeoutMs = 20000);

    const std::string& UniqueName() const { return uniqueName_; }
    DBusConnection* Connection() const { return connection_; }

    // The text forms of all arguments of a message.
    static std::vector<std::string> ArgumentTexts(DBusMessage* message);

private:
    void Keep(DBusMessage* message);

    DBusConnection* connection_ = nullptr;
    std::string uniqueName_;
    std::vector<BusSignal> signals_;
};

} // namespace coredata::test
