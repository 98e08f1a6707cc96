// The size of the messages a client sends to the data store, against the bus's
// limit: the persistence daemon refuses a value whose declaration at the next
// start the bus would not take.

#include "support/DBusDaemon.h"

#include "CoreData/DBus/ItemType.h"
#include "CoreData/DBus/MessageSize.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace CoreData;
using CoreData::DBus::CheckMessageSizes;
using CoreData::DBus::MaxMessageSize;
using CoreData::DBus::MessageTooLarge;

TEST(MessageSize, TheLimitIsTheBussOwn)
{
    EXPECT_EQ(MaxMessageSize, static_cast<std::size_t>(coredata::test::DBusDaemon::Limit("max_message_size")));
}

// The declaration of a text or byte block item, built here with the bus library
// as a client sends it, and measured as the bus receives it.
std::size_t DeclarationSize(const std::string& name, bool bytes, std::size_t size)
{
    DBusMessage* call = dbus_message_new_method_call(
        "com.quillanverto.CoreData", "/com/quillanverto/CoreData/Control", "com.quillanverto.CoreData.ServerControl",
        bytes ? "DeclareByteBlockDatum" : "DeclareStringDatum");
    DBusMessageIter args;
    dbus_message_iter_init_append(call, &args);
    const char* text = name.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    const std::string value(size, 'v');
    if (bytes) {
        const unsigned char* data = reinterpret_cast<const unsigned char*>(value.data());
        DBusMessageIter array;
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "y", &array);
        dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(size));
        dbus_message_iter_close_container(&args, &array);
    } else {
        text = value.c_str();
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    }
    char* marshalled = nullptr;
    int length = 0;
    dbus_message_marshal(call, &marshalled, &length);
    dbus_free(marshalled);
    dbus_message_unref(call);
    return static_cast<std::size_t>(length);
}

// The value whose declaration takes exactly the largest message passes; one byte
// more is refused with the item's name and the size. A value far below is
// passed without being marshalled.
TEST(MessageSize, TheLargestDeclarationPassesAndOneByteMoreIsRefused)
{
    const std::string name = "Config_TruckName";
    for (bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "byte block" : "text");
        const std::size_t largest = MaxMessageSize - DeclarationSize(name, bytes, 0);
        ASSERT_EQ(DeclarationSize(name, bytes, largest), MaxMessageSize);
        auto check = [&](std::size_t size) {
            if (bytes)
                CheckMessageSizes(name, ByteBlock(size, 'v'));
            else
                CheckMessageSizes(name, std::string(size, 'v'));
        };
        EXPECT_NO_THROW(check(largest));
        EXPECT_NO_THROW(check(largest / 2));
        try {
            check(largest + 1);
            ADD_FAILURE() << "one byte more passed";
        } catch (const MessageTooLarge& e) {
            EXPECT_EQ(e.Size(), MaxMessageSize + 1);
            EXPECT_EQ(std::string(e.what()), "declaring " + name + " with this value takes a message of " +
                                                 std::to_string(MaxMessageSize + 1) + " bytes, more than the " +
                                                 std::to_string(MaxMessageSize) + " a message of the bus may take");
        }
    }
}

// A map of many small entries, each aligned to eight bytes on the bus (4 MiB is
// about 175,000 of these): passed below the limit, refused beyond it.
TEST(MessageSize, AMapOfManyEntriesIsMeasuredWithItsAlignment)
{
    MaterialMap map;
    for (int entry = 0; entry < 170000; ++entry)
        map[std::to_string(entry)] = entry;
    EXPECT_NO_THROW(CheckMessageSizes("Config_MaterialDensities_kg_l", map));
    for (int entry = 170000; entry < 180000; ++entry)
        map[std::to_string(entry)] = entry;
    EXPECT_THROW(CheckMessageSizes("Config_MaterialDensities_kg_l", map), MessageTooLarge);
}

} // namespace
