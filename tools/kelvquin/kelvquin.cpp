// kelvquin: sets or reads one item of the data store from the shell.
//
//   kelvquin set <type> <name> <value>
//   kelvquin get <type> <name>
//   kelvquin get record <name>
//
// <type> is bool, int, double or string. "get record" prints a data-logging record
// (DataLogging_SystemState, DataLogging_TP_SystemState) on one line: every field that
// is not zero or unset, as name=value, time spans in seconds. set declares an item that does not exist yet
// with the value, then writes the value (so the item's watchers see a write either way);
// an item of that name with another type is left alone and reported. get needs the item
// to exist. A name that is no item name (ASCII letters, digits and underscores) is
// refused before the store is asked. Any failure gives exit status 1 and one line on standard error; a wrong
// command line gives 2. Without a bus at COREDATA_BUS_ADDRESS the line names the
// address tried and the two settings a shell beside a running system needs.
// Not on the application frame on purpose: the frame runs this program when a
// program fails, so a failure here must not run it again.
#include "CoreData/DBus/Factory.h"
#include "CoreData/DBus/StandaloneDataClient.h"
#include "CoreData/DataLoggingSystemState.h"
#include "CoreData/Factory.h"
#include "kit/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

namespace {

const char* const Usage =
    "usage: kelvquin set <bool|int|double|string> <name> <value> | kelvquin get <bool|int|double|string|record> <name>";

struct Failure {
    std::string text;
};

[[noreturn]] void NotA(const std::string& kind, const std::string& text)
{
    throw Failure{"\"" + text + "\" is not a valid " + kind};
}

bool ParseBool(const std::string& text)
{
    if (text == "1" || text == "true")
        return true;
    if (text == "0" || text == "false")
        return false;
    NotA("bool", text);
}

int ParseInt(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        NotA("int", text);
    return static_cast<int>(value);
}

double ParseDouble(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        NotA("double", text);
    return value;
}

std::string Show(bool value) { return value ? "true" : "false"; }
std::string Show(int value) { return std::to_string(value); }
std::string Show(const std::string& value) { return value; }
// A number as it was set: the fewest digits that read back the same value (1741.56, not
// 1741.5599999999999), without an exponent from 1e-4 to below 1e16 (150, not 1.5e+02).
std::string Show(double value)
{
    char text[64];
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    int digits = 1;
    for (; digits < 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    if (exponent >= -4 && exponent < 16)
        std::snprintf(text, sizeof text, "%.*f", std::max(0, digits - 1 - exponent), value);
    return text;
}

// Adds " name=value" for a field that holds something.
class RecordLine {
public:
    void Add(const std::string& name, double value)
    {
        if (value == 0.0)
            return;
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", value);
        m_Text << ' ' << name << '=' << text;
    }
    void Add(const std::string& name, const timespec& span)
    {
        if (span.tv_sec != 0 || span.tv_nsec != 0)
            Add(name + "_s", static_cast<double>(span.tv_sec) + static_cast<double>(span.tv_nsec) / 1e9);
    }
    void AddId(const std::string& name, int id)
    {
        if (id != -1)
            m_Text << ' ' << name << '=' << id;
    }
    void Add(const std::string& name, const CoreData::DataLoggingFeedbackTotals& totals)
    {
        Add(name + ".quantity", totals.feedback_quantity);
        Add(name + ".blast", totals.blast_time_ts);
    }
    void Add(const std::string& name, const CoreData::DataLoggingModeTotals& totals)
    {
        Add(name + ".speed_quantity", totals.speed_quantity);
        Add(name + ".closed_loop", totals.closed_loop_time_ts);
        Add(name + ".open_loop", totals.open_loop_time_ts);
        Add(name + ".manual", totals.manual_time_ts);
    }
    std::string Text() const { return m_Text.str().empty() ? "" : m_Text.str().substr(1); }

private:
    std::ostringstream m_Text;
};

std::string Show(const CoreData::DataLoggingSystemState& r)
{
    RecordLine line;
    line.Add("clear_flags", r.delta_clear_flags);
    line.Add("time", r.delta_system_time_ts);
    line.Add("distance_km", r.delta_system_distance_km);
    line.Add("granular_unload", r.delta_granular_unload_time_ts);
    line.Add("prewet_unload", r.delta_prewet_unload_time_ts);
    line.Add("direct_unload", r.delta_direct_unload_time_ts);
    line.Add("dust_control_unload", r.delta_dust_control_unload_time_ts);
    line.Add("herbicide_unload", r.delta_herbicide_unload_time_ts);
    line.AddId("granular_id", r.delta_granular_id);
    line.AddId("prewet_id", r.delta_prewet_id);
    line.AddId("direct_id", r.delta_direct_id);
    line.AddId("dust_control_id", r.delta_dust_control_id);
    line.AddId("herbicide_id", r.delta_herbicide_id);
    line.Add("granular", r.delta_granular_feedback);
    line.Add("granular", r.delta_granular_modes);
    line.Add("granular_prewet", r.delta_granular_prewet_feedback);
    line.Add("granular_prewet", r.delta_granular_prewet_modes);
    line.Add("prewet", r.delta_prewet_modes);
    line.Add("direct", r.delta_direct_feedback);
    line.Add("direct", r.delta_direct_modes);
    line.Add("dust_control", r.delta_dust_control_feedback);
    line.Add("dust_control", r.delta_dust_control_modes);
    line.Add("herbicide", r.delta_herbicide_feedback);
    line.Add("herbicide", r.delta_herbicide_modes);
    line.Add("granular_direct", r.delta_granular_direct_feedback);
    line.Add("granular_direct", r.delta_granular_direct_modes);
    line.Add("direct_granular", r.delta_direct_granular_modes);
    line.Add("granular_prewet_direct", r.delta_granular_prewet_direct_feedback);
    line.Add("granular_prewet_direct", r.delta_granular_prewet_direct_modes);
    line.Add("direct_granular_prewet", r.delta_direct_granular_prewet_modes);
    line.Add("prewet_direct", r.delta_prewet_direct_modes);
    return line.Text();
}

template <typename T>
int Run(bool set, const std::string& name, const T* value)
{
    CoreData::DBus::StandaloneDataClient client;
    auto factory = client.GetFactory();
    if (set) {
        // A program that fails before the item's owner has declared it still gets its
        // value into the store.
        factory->Declare<T>(name, *value)->Write(*value);
    } else {
        std::cout << Show(factory->Get<T>(name)->Read()) << std::endl;
    }
    return 0;
}

int Execute(int argc, char** argv)
{
    if (argc < 4)
        throw Failure{Usage};
    const std::string command = argv[1], type = argv[2], name = argv[3];
    const bool set = command == "set";
    if ((!set && command != "get") || argc != (set ? 5 : 4))
        throw Failure{Usage};
    const std::string text = set ? argv[4] : "";
    if (!CoreData::DBus::IsItemName(name))
        throw Failure{"invalid item name \"" + name + "\": item names are made of ASCII letters, digits and underscores"};
    if (type == "bool") {
        bool value = set && ParseBool(text);
        return Run<bool>(set, name, &value);
    }
    if (type == "int") {
        int value = set ? ParseInt(text) : 0;
        return Run<int>(set, name, &value);
    }
    if (type == "double") {
        double value = set ? ParseDouble(text) : 0.0;
        return Run<double>(set, name, &value);
    }
    if (type == "string")
        return Run<std::string>(set, name, &text);
    if (type == "record" && !set)
        return Run<CoreData::DataLoggingSystemState>(false, name, nullptr);
    throw Failure{"unknown type \"" + type + "\" (bool, int, double, string; record for get)"};
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Execute(argc, argv);
    } catch (const Failure& failure) {
        std::cerr << "kelvquin: " << failure.text << std::endl;
        return failure.text == Usage ? 2 : 1;
    } catch (const CoreData::Factory::ConnectionError&) {
        std::cerr << "kelvquin: cannot connect to the data store's bus at " << kit::Settings::BusAddress()
                  << "; export COREDATA_BUS_ADDRESS and COREDATA_ROOT as the running system has them"
                     " (scripts/run prints both)"
                  << std::endl;
    } catch (const std::exception& error) {
        std::string text = error.what();
        for (char& c : text)
            if (c == '\n')
                c = ' ';
        std::cerr << "kelvquin: " << text << std::endl;
    } catch (...) {
        std::cerr << "kelvquin: unknown error" << std::endl;
    }
    return 1;
}
