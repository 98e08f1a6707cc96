// kelvquin: sets or reads one item of the data store from the shell.
//
//   kelvquin set <type> <name> <value>
//   kelvquin get <type> <name>
//
// <type> is bool, int, double or string. set declares an item that does not exist yet
// with the value, then writes the value (so the item's watchers see a write either way);
// an item of that name with another type is left alone and reported. get needs the item
// to exist. Any failure gives exit status 1 and one line on standard error; a wrong
// command line gives 2.
// Not on the application frame on purpose: the frame runs this program when a
// program fails, so a failure here must not run it again.
#include "CoreData/DBus/StandaloneDataClient.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

const char* const Usage = "usage: kelvquin set <bool|int|double|string> <name> <value> | kelvquin get <type> <name>";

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
std::string Show(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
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
    throw Failure{"unknown type \"" + type + "\" (bool, int, double or string)"};
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return Execute(argc, argv);
    } catch (const Failure& failure) {
        std::cerr << "kelvquin: " << failure.text << std::endl;
        return failure.text == Usage ? 2 : 1;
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
