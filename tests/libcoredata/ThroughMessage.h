#pragma once

#include <dbus-c++/message.h>
#include <dbus-c++/types.h>
#include <string>
#include <vector>

namespace coredata::test {

// A wire value written into a bus message and read back with the bus library's own
// writers and readers, together with the signature the message received.
template <typename Wire>
struct Marshalled {
    std::string signature;
    Wire value;
};

template <typename Wire>
void Write(::DBus::MessageIter& writer, const Wire& wire)
{
    writer << wire;
}

// The library's own byte-array writer takes front() of the vector, which is undefined
// for an empty one; this writes the same array from data().
inline void Write(::DBus::MessageIter& writer, const std::vector<unsigned char>& bytes)
{
    ::DBus::MessageIter array = writer.new_array("y");
    array.append_array('y', bytes.data(), bytes.size());
    writer.close_container(array);
}

template <typename Wire>
Marshalled<Wire> ThroughMessage(const Wire& wire)
{
    ::DBus::CallMessage message("com.example.Test", "/com/example/Test", "com.example.Test", "Method");
    ::DBus::MessageIter writer = message.writer();
    Write(writer, wire);
    Marshalled<Wire> result;
    result.signature = message.signature();
    ::DBus::MessageIter reader = message.reader();
    reader >> result.value;
    return result;
}

} // namespace coredata::test
