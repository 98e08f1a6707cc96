#pragma once

#include <dbus-c++/dbus.h>

#include <deque>
#include <string>
#include <vector>

namespace CoreData::DBus {

// The introspection data of one interface in the form the bus library's
// introspectable adaptor reads: methods and signals in the order added,
// no properties. Built once per interface and kept for the process.
class IntrospectionTable {
public:
    struct Argument {
        std::string name;
        std::string signature;
        bool in;
    };

    explicit IntrospectionTable(const std::string& interfaceName);
    IntrospectionTable(const IntrospectionTable&) = delete;
    IntrospectionTable& operator=(const IntrospectionTable&) = delete;

    IntrospectionTable& Method(const std::string& name, const std::vector<Argument>& arguments);
    IntrospectionTable& Signal(const std::string& name, const std::vector<Argument>& arguments);

    // The finished table; adding after this is not allowed.
    ::DBus::IntrospectedInterface* Interface();

private:
    struct Member {
        const char* name;
        std::vector<::DBus::IntrospectedArgument> arguments;
    };

    const char* Keep(const std::string& text);
    Member MakeMember(const std::string& name, const std::vector<Argument>& arguments);
    static std::vector<::DBus::IntrospectedMethod> Terminated(const std::vector<Member>& members);

    std::deque<std::string> texts_;  // a deque keeps the characters of every text in place
    std::vector<Member> methods_;
    std::vector<Member> signals_;
    std::vector<::DBus::IntrospectedMethod> methodTable_;
    std::vector<::DBus::IntrospectedMethod> signalTable_;
    std::vector<::DBus::IntrospectedProperty> propertyTable_;
    std::vector<::DBus::IntrospectedInterface> interface_;
    std::string interfaceName_;
};

} // namespace CoreData::DBus
