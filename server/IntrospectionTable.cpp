/*
 * Builds, for one interface, the null-terminated arrays that the bus library's introspection
 * reads, from copies of every name that the table owns. Method and Signal store each member with
 * its argument list. Interface then builds the method and signal tables and the one interface
 * record, and returns the address of that record. Every pointer handed out points into members of
 * this object, so the table must live as long as that address is used.
 */
#include "server/IntrospectionTable.h"

namespace CoreData::DBus {

IntrospectionTable::IntrospectionTable(const std::string& interfaceName) : interfaceName_(interfaceName) {}

// A deque never moves the strings it already holds when it grows, so each pointer returned here
// stays valid for the life of the table.
const char* IntrospectionTable::Keep(const std::string& text)
{
    texts_.push_back(text);
    return texts_.back().c_str();
}

IntrospectionTable::Member IntrospectionTable::MakeMember(const std::string& name, const std::vector<Argument>& arguments)
{
    Member member{Keep(name), {}};
    for (const auto& argument : arguments)
        member.arguments.push_back({Keep(argument.name), Keep(argument.signature), argument.in});
    // An all-null entry ends the argument list, so a method with two arguments gets three entries.
    member.arguments.push_back({nullptr, nullptr, false});
    return member;
}

IntrospectionTable& IntrospectionTable::Method(const std::string& name, const std::vector<Argument>& arguments)
{
    methods_.push_back(MakeMember(name, arguments));
    return *this;
}

IntrospectionTable& IntrospectionTable::Signal(const std::string& name, const std::vector<Argument>& arguments)
{
    signals_.push_back(MakeMember(name, arguments));
    return *this;
}

std::vector<::DBus::IntrospectedMethod> IntrospectionTable::Terminated(const std::vector<Member>& members)
{
    std::vector<::DBus::IntrospectedMethod> table;
    for (const auto& member : members)
        table.push_back({member.name, member.arguments.data()});
    // Each table also ends in an all-null entry.
    table.push_back({nullptr, nullptr});
    return table;
}

::DBus::IntrospectedInterface* IntrospectionTable::Interface()
{
    // The tables are built on the first call only, so members added later never show up.
    if (interface_.empty()) {
        methodTable_ = Terminated(methods_);
        signalTable_ = Terminated(signals_);
        // The property table holds only its terminator, so the interface lists no properties.
        propertyTable_.push_back({nullptr, nullptr, false, false});
        interface_.push_back({Keep(interfaceName_), methodTable_.data(), signalTable_.data(), propertyTable_.data()});
    }
    return &interface_.front();
}

} // namespace CoreData::DBus
