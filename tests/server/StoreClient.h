/*
 * Gathers what every server test uses: the names of the service, the control object and the item
 * interfaces. StoreClient turns protocol calls into RawBusClient calls, passing arguments
 * unchecked so tests can send malformed ones. ServerTest starts a private bus, a server on it and
 * one client, in that member order. ItemTypes lists each item type's word, its D-Bus signature and
 * two differing sample values; parameterised tests across the suite run once per entry.
 */
#pragma once

// What the server tests share: a bus with a running server, a raw client and
// one sample value pair for each of the fifteen item types.

#include "support/DBusDaemon.h"
#include "support/QuindeladProcess.h"
#include "support/RawBusClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace coredata::test::server {

inline const std::string Service = "com.quillanverto.CoreData";
inline const std::string ControlPath = "/com/quillanverto/CoreData/Control";
inline const std::string ControlInterface = "com.quillanverto.CoreData.ServerControl";
inline const std::string InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// The name is appended without checks, so "a/b" yields a path one level deeper. The robustness
// tests rely on that to show that such a name makes no item.
inline std::string ItemPath(const std::string& name)
{
    return "/com/quillanverto/CoreData/Datum/" + name;
}

// For example, "Int32" gives "com.quillanverto.CoreData.Int32Datum". The same word also forms the
// Declare method name.
inline std::string ItemInterface(const std::string& word)
{
    return "com.quillanverto.CoreData." + word + "Datum";
}

// Calls of the protocol through a raw client.
class StoreClient {
public:
    explicit StoreClient(const std::string& address) : client(address) {}

    BusReply Declare(const std::string& word, const std::vector<WireArg>& args)
    {
        // The method name is "Declare" + word + "Datum", e.g. DeclareInt32Datum. The arguments go
        // out exactly as given, including missing or extra ones.
        return client.Call(Service, ControlPath, ControlInterface, "Declare" + word + "Datum", args);
    }
    BusReply Declare(const std::string& word, const std::string& name, const WireArg& value)
    {
        // The protocol's usual shape: the item name as a string first, then the value.
        return Declare(word, {WireArg::String(name), value});
    }
    // Extra arguments default to none. Tests pass some to show that the server ignores them.
    BusReply Read(const std::string& word, const std::string& name, const std::vector<WireArg>& args = {})
    {
        return client.Call(Service, ItemPath(name), ItemInterface(word), "Read", args);
    }
    BusReply Write(const std::string& word, const std::string& name, const std::vector<WireArg>& args)
    {
        return client.Call(Service, ItemPath(name), ItemInterface(word), "Write", args);
    }
    BusReply Ping() { return client.Call(Service, ControlPath, ControlInterface, "Ping"); }
    BusReply Sequence() { return client.Call(Service, ControlPath, ControlInterface, "Sequence"); }
    BusReply Introspect(const std::string& path)
    {
        return client.Call(Service, path, "org.freedesktop.DBus.Introspectable", "Introspect");
    }
    // Hears every signal sent from the item's path.
    void Listen(const std::string& name) { client.AddMatch("type='signal',path='" + ItemPath(name) + "'"); }

    // The client is public so tests can make calls outside the protocol, add matches and take
    // received signals.
    RawBusClient client;
};

// The "Changed" signals among some received signals.
inline std::vector<BusSignal> ChangedSignals(const std::vector<BusSignal>& signals)
{
    // The filter is by member name only, so Changed signals from every item path are kept, in the
    // order received.
    std::vector<BusSignal> changed;
    for (const auto& s : signals)
        if (s.member == "Changed")
            changed.push_back(s);
    return changed;
}

// A private bus, the server on it and one client.
class ServerTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the bus exists and has an address before
    // the server and the client are built from it.
    DBusDaemon bus;
    QuindeladProcess server{bus.Address()};
    StoreClient store{bus.Address()};
};

// One item type with two different sample values.
struct ItemType {
    // The word forms both the Declare method name and the item interface name.
    std::string word;
    // The D-Bus type signature that introspection reports for Read, Write and Changed of this
    // type.
    std::string signature;
    // The two samples differ, so a write of second over first is visible in a read.
    WireArg first;
    WireArg second;
};

inline void PrintTo(const ItemType& t, std::ostream* os)
{
    *os << t.word;
}

// A fresh vector on each call; its order fixes the order of the Declare methods that the
// introspection test expects.
inline std::vector<ItemType> ItemTypes()
{
    using W = WireArg;
    // A struct of two Int32 values, the (ii) part of the timestamped signatures and of the logging
    // state.
    auto time = [](int32_t s, int32_t ns) { return W::Struct({W::Int32(s), W::Int32(ns)}); };
    auto device = [](int32_t part, const std::string& name, std::vector<WireArg> parameters) {
        // Only the first Int32, the string and the int array vary between devices; the other
        // fields stay fixed.
        return W::Struct({W::Int32(part), W::Int32(1234), W::Int32(2), W::Int32(17), W::Int32(0x5), W::String(name),
                          W::Array("i", parameters)});
    };
    auto sensor = [](const std::string& name, double gain) {
        return W::Struct({W::String(name), W::String("bar"), W::Double(gain), W::Double(-0.5), W::Double(0.0),
                          W::Double(1e300), W::Int32(3)});
    };
    // The samples take edge values: Int32 minimum and maximum, where the minimum is written as
    // -2147483647 - 1 because 2147483648 does not fit an int. Also an empty string, an empty
    // double array, UInt16 65535 and 0, UInt32 4294967295, and bytes 0 and 255.
    return {
        {"Bool", "b", W::Bool(true), W::Bool(false)},
        {"Int32", "i", W::Int32(-2147483647 - 1), W::Int32(2147483647)},
        {"Double", "d", W::Double(0.1), W::Double(-1234.5678e-9)},
        {"String", "s", W::String("snow & ice"), W::String("")},
        {"TimestampedInt32", "(i(ii))", W::Struct({W::Int32(-7), time(1700000000, 999999999)}),
         W::Struct({W::Int32(8), time(0, 0)})},
        {"TimestampedUnsignedShort", "(q(ii))", W::Struct({W::UInt16(65535), time(12, 34)}),
         W::Struct({W::UInt16(0), time(-1, 5)})},
        {"FileCommand", "(is)", W::Struct({W::Int32(1), W::String("/8350/export.cfg")}),
         W::Struct({W::Int32(2), W::String("import.cfg")})},
        {"DataLoggingSystemState", "(aiada(ii))",
         W::Struct({W::Array("i", {W::Int32(1), W::Int32(2)}), W::Array("d", {W::Double(2.5)}),
                    W::Array("(ii)", {time(3, 4), time(5, 6)})}),
         W::Struct({W::Array("i", {W::Int32(9)}), W::Array("d", {}), W::Array("(ii)", {time(7, 8)})})},
        {"RegisteredDeviceList", "a(iiiiisai)", W::Array("(iiiiisai)", {device(2301, "hub", {W::Int32(1)}), device(2410, "valve", {})}),
         W::Array("(iiiiisai)", {device(2500, "joystick", {W::Int32(4), W::Int32(5)})})},
        {"GenerateReportCommand", "(iissb)",
         W::Struct({W::Int32(1), W::Int32(2), W::String("from"), W::String("to"), W::Bool(true)}),
         W::Struct({W::Int32(0), W::Int32(-1), W::String(""), W::String("x"), W::Bool(false)})},
        {"LinearAnalogSensorInfoList", "a(ssddddi)", W::Array("(ssddddi)", {sensor("pressure", 2.0)}),
         W::Array("(ssddddi)", {sensor("a", 1.0), sensor("b", 0.25)})},
        {"MaterialMap", "a(sd)", W::Array("(sd)", {W::Struct({W::String("salt"), W::Double(1.5)})}),
         W::Array("(sd)", {W::Struct({W::String("sand"), W::Double(2.0)}), W::Struct({W::String("salt"), W::Double(0.5)})})},
        {"ProportionalOutputMap", "a(suu)", W::Array("(suu)", {W::Struct({W::String("auger"), W::UInt32(4294967295u), W::UInt32(0)})}),
         W::Array("(suu)", {W::Struct({W::String("spinner"), W::UInt32(10), W::UInt32(20)})})},
        {"StringIntMap", "a(si)", W::Array("(si)", {W::Struct({W::String("k"), W::Int32(1)})}),
         W::Array("(si)", {W::Struct({W::String("a"), W::Int32(2)}), W::Struct({W::String("b"), W::Int32(3)})})},
        {"ByteBlock", "ay", W::Array("y", {W::Byte(0), W::Byte(255), W::Byte(10)}), W::Array("y", {W::Byte(1)})},
    };
}

} // namespace coredata::test::server
