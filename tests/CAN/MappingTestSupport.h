#pragma once

#include "CAN/CanMessage.h"
#include "CAN/MappedValue.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <syslog.h>
#include <vector>

namespace cantest {

// Data items in this process, "FatalSystemError" declared false, log lines captured.
class ItemTest : public ::testing::Test {
protected:
    ItemTest() : m_Fatal(m_Factory.Declare<bool>("FatalSystemError", false)) {}

    // A new handle of the item, declared with the value unless it exists.
    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> Item(const std::string& name, const T& initial = T())
    {
        return m_Factory.Declare<T>(name, initial);
    }

    // The fatal errors reported since the last call, without the "FATAL ERROR: " head;
    // checks that the item was set exactly when there were any, and clears it.
    std::vector<std::string> TakeFatalErrors()
    {
        const std::string head = "FATAL ERROR: ";
        std::vector<std::string> messages;
        for (const auto& text : m_Log.Texts(LOG_CRIT))
            if (text.compare(0, head.size(), head) == 0)
                messages.push_back(text.substr(head.size()));
        m_Log.Clear();
        EXPECT_EQ(m_Fatal->Read(), !messages.empty());
        if (m_Fatal->Read())
            m_Fatal->Write(false);
        return messages;
    }

    coredata::test::LogCapture m_Log;
    coredata::test::LocalTestFactory m_Factory;
    std::shared_ptr<CoreData::Datum<bool>> m_Fatal;
};

// "11 22 ..." for the bytes.
inline std::string Hex(const unsigned char* data, std::size_t length)
{
    std::string text;
    char byte[4];
    for (std::size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        text += byte;
    }
    return text;
}

inline std::string Hex(const CanMessage& frame) { return Hex(frame.m_Data, 8); }

inline CanMessage Frame(std::uint32_t id, std::initializer_list<unsigned> bytes = {})
{
    CanMessage frame;
    frame.m_Id = id;
    unsigned i = 0;
    for (unsigned byte : bytes)
        frame.m_Data[i++] = static_cast<unsigned char>(byte);
    return frame;
}

// Hands a value the raw bits it would find in a received frame; it takes them all.
inline void Receive(MappedValue& value, unsigned long raw, const timespec& time = timespec{})
{
    Bits data(value.GetSize(), raw);
    value.Assign(data, time);
    EXPECT_TRUE(data.empty());
}

} // namespace cantest
