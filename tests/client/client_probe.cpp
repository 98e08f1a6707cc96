// A client program of the data store on the application frame, run by the tests
// as a real process. Its first argument chooses what it does; everything it finds
// is printed to standard output, one finding a line.
//
//   worked-writer <item> <0|1>   gets the bool item twice (A1, A2), writes through A1,
//                                then writes "Done" and leaves once its echo is back
//   worked-reader <item> <file>  gets the item once (B1), creates <file>, leaves when
//                                "Done" turns true
//   gets                         gets of missing, mistyped, later declared and invalid
//                                names; a second get while a change waits
//   round-trip                   every value type declared, read, written, echoed
//   no-bus                       the client without a bus
//   no-server                    declare and get while no server runs
//   throw <runtime|int>          a change handler throws on the echo of a write
#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/DBus/Timer.h"
#include "kit/Application.h"

#include "Samples.h"
#include "support/RawBusClient.h"

#include <dbus-c++/error.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

using CoreData::Datum;
using CoreData::Factory;
using coredata::test::RawBusClient;
using coredata::test::WireArg;

void Say(const std::string& line)
{
    std::cout << line << std::endl;
}

// Runs the action and prints the text of what it throws, or "no error".
void SayError(const std::string& label, const std::function<void()>& action)
{
    try {
        action();
        Say(label + ": no error");
    } catch (const Factory::InvalidName& e) {
        Say(label + ": InvalidName " + e.what());
    } catch (const ::DBus::Error& e) {
        Say(label + ": DBus::Error " + e.name());
    } catch (const std::exception& e) {
        Say(label + ": " + e.what());
    }
}

// Another client of the same bus, for writes that do not come from this process.
void RawWrite(const std::string& name, const char* interface, const WireArg& value)
{
    RawBusClient other(std::getenv("COREDATA_BUS_ADDRESS"));
    other.Call("com.quillanverto.CoreData", "/com/quillanverto/CoreData/Datum/" + name, interface, "Write", {value});
}

int WorkedWriter(CoreData::DBus::StandaloneDataClient& client, const std::string& name, bool value)
{
    Factory& factory = *Factory::latest();
    auto a1 = factory.Get<bool>(name);
    auto a2 = factory.Get<bool>(name);
    a1->changed = [](Datum<bool>&, const bool& v) { Say(std::string("A1 ") + (v ? "1" : "0")); };
    a2->changed = [](Datum<bool>&, const bool& v) { Say(std::string("A2 ") + (v ? "1" : "0")); };
    a1->Write(value);
    Say("wrote");
    // "Done" comes back after every earlier "Changed" of this process's items.
    auto done = factory.Get<bool>("Done");
    int calls = 0;
    done->changed = [&](Datum<bool>&, const bool&) {
        if (++calls == 2)
            client.Leave();
    };
    done->Write(true);
    client.Enter();
    return 0;
}

int WorkedReader(CoreData::DBus::StandaloneDataClient& client, const std::string& name, const std::string& readyFile)
{
    Factory& factory = *Factory::latest();
    auto b1 = factory.Get<bool>(name);
    b1->changed = [](Datum<bool>&, const bool& v) { Say(std::string("B1 ") + (v ? "1" : "0")); };
    auto done = factory.Get<bool>("Done");
    done->changed = [&](Datum<bool>&, const bool& v) {
        if (v)
            client.Leave();
    };
    std::ofstream(readyFile) << "ready";
    client.Enter();
    return 0;
}

int Gets(CoreData::DBus::StandaloneDataClient& client)
{
    Factory& factory = *Factory::latest();
    SayError("undeclared", [&] { factory.Get<int>("Undeclared"); });
    factory.DeclareInt32Datum("N", 7);
    SayError("Int32 as Bool", [&] { factory.Get<bool>("N"); });
    Say("declare over 7: " + std::to_string(factory.Declare<int>("N", 5)->Read()));

    // A second get while a change from elsewhere waits in the queue: it starts with
    // the mirror's value and sends nothing (between the two markers).
    auto first = factory.Get<int>("N");
    RawWrite("N", "com.quillanverto.CoreData.Int32Datum", WireArg::Int32(9));
    factory.DeclareBoolDatum("Marker_A", false);
    auto second = factory.Get<int>("N");
    factory.DeclareBoolDatum("Marker_B", false);
    Say("second get starts with " + std::to_string(second->Read()));
    second->changed = [&](Datum<int>&, const int& v) {
        Say("second got " + std::to_string(v) + ", first holds " + std::to_string(first->Read()));
        client.Leave();
    };
    client.Enter();

    // A failed first get leaves nothing behind: once declared, the item is linked.
    SayError("before declare", [&] { factory.Get<double>("Later"); });
    SayError("again before declare", [&] { factory.Get<double>("Later"); });
    auto later = factory.Declare<double>("Later", 2.5);
    Say("later reads " + std::to_string(later->Read()));
    later->changed = [&](Datum<double>&, const double& v) {
        Say("later got " + std::to_string(v));
        client.Leave();
    };
    RawWrite("Later", "com.quillanverto.CoreData.DoubleDatum", WireArg::Double(3.5));
    client.Enter();

    for (const char* bad : {"", "a/b", "a b", "a.b", "\xc3\xa4"}) {
        SayError(std::string("get \"") + bad + "\"", [&] { factory.Get<int>(bad); });
        SayError(std::string("declare \"") + bad + "\"", [&] { factory.DeclareInt32Datum(bad, 1); });
    }

    CoreData::DBus::Timer timer(0, false, client); // in this client's loop
    timer.handler = [&](CoreData::ITimer&) {
        Say("client's timer fired");
        client.Leave();
    };
    client.Enter();
    return 0;
}

template <typename T>
struct RoundTrip {
    std::string word;
    coredata::test::samples::Pair<T> pair;
    std::shared_ptr<Datum<T>> handle;
    int calls = 0;
};

int RoundTrips(CoreData::DBus::StandaloneDataClient& client)
{
    Factory& factory = *Factory::latest();
    int pending = 0;
    std::vector<std::function<void()>> checks;
    coredata::test::samples::ForEach([&](const char* word, auto pair) {
        using T = decltype(pair.first);
        auto trip = std::make_shared<RoundTrip<T>>(RoundTrip<T>{word, pair, nullptr, 0});
        trip->handle = factory.Declare<T>(std::string("RT_") + word, pair.first);
        if (!(trip->handle->Read() == pair.first))
            Say(std::string("declared value differs: ") + word);
        trip->handle->changed = [&, trip](Datum<T>&, const T& value) {
            if (!(value == trip->pair.second))
                Say("changed value differs: " + trip->word);
            if (++trip->calls == 2 && --pending == 0)
                client.Leave();
        };
        ++pending;
        trip->handle->Write(pair.second);
        checks.push_back([&factory, trip] {
            bool same = trip->handle->Read() == trip->pair.second &&
                        factory.Get<T>("RT_" + trip->word)->Read() == trip->pair.second && trip->calls == 2;
            Say((same ? "ok " : "differs ") + trip->word);
        });
    });
    client.Enter();
    for (auto& check : checks)
        check();

    auto text = factory.Declare<std::string>("RT_Nul", "x");
    text->changed = [&](Datum<std::string>&, const std::string& value) {
        if (value == "ab") // the server's value comes back
            client.Leave();
    };
    text->Write(std::string("ab\0cd", 5));
    client.Enter();
    Say("string with NUL reads back as \"" + CoreData::Factory::latest()->Get<std::string>("RT_Nul")->Read() + "\"");
    SayError("string that is not UTF-8", [&] { text->Write("\xff"); });
    return 0;
}

int NoBus()
{
    SayError("client", [] { CoreData::DBus::StandaloneDataClient client; });
    SayError("timer afterwards", [] { CoreData::DBus::Timer timer(10, true); });
    return 0;
}

int NoServer()
{
    CoreData::DBus::StandaloneDataClient client;
    SayError("declare", [] { Factory::latest()->DeclareBoolDatum("X", true); });
    SayError("get", [] { Factory::latest()->Get<bool>("X"); });
    return 0;
}

int Throw(CoreData::DBus::StandaloneDataClient& client, const std::string& kind)
{
    auto item = Factory::latest()->Declare<int>("Thrower", 0);
    int calls = 0;
    item->changed = [&](Datum<int>&, const int&) {
        if (++calls < 2)
            return; // the write itself; the echo comes from the loop
        if (kind == "int")
            throw 7;
        throw std::runtime_error("handler failed");
    };
    item->Write(1);
    client.Enter();
    return 0;
}

class Probe : public kit::Application {
public:
    int Run(const Arguments& args) override
    {
        const std::string mode = args.size() > 1 ? args[1] : "";
        if (mode == "no-bus")
            return NoBus();
        if (mode == "no-server")
            return NoServer();
        CoreData::DBus::StandaloneDataClient client;
        if (mode == "worked-writer")
            return WorkedWriter(client, args.at(2), args.at(3) == "1");
        if (mode == "worked-reader")
            return WorkedReader(client, args.at(2), args.at(3));
        if (mode == "gets")
            return Gets(client);
        if (mode == "round-trip")
            return RoundTrips(client);
        if (mode == "throw")
            return Throw(client, args.at(2));
        throw std::invalid_argument("unknown mode " + mode);
    }
};

} // namespace

int main(int argc, char** argv)
{
    Probe probe;
    return probe.Execute(argc, argv);
}
