#pragma once

#include "CAN/Interfaces/SimCanDevice.h"
#include "CoreData/DBus/MainLoop.h"
#include "support/TempDir.h"

#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>

namespace cantest {

// Every simulated bus of a test lives in a fresh folder; a main loop is the default
// dispatcher, as buses watch their device in it.
class SimBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("COREDATA_CAN_SIM_DIR", m_Dir.Path().c_str(), 1);
        ::DBus::default_dispatcher = &m_Loop;
    }
    void TearDown() override
    {
        ::DBus::default_dispatcher = nullptr;
        unsetenv("COREDATA_CAN_SIM_DIR");
    }

    std::string BusFolder(const std::string& bus) const { return m_Dir.Path() + "/" + bus; }

    // Peers that have joined the bus (FIFOs under their final name).
    int PeerCount(const std::string& bus) const
    {
        int count = 0;
        if (DIR* folder = opendir(BusFolder(bus).c_str())) {
            while (dirent* entry = readdir(folder)) {
                std::string name = entry->d_name;
                if (name != "." && name != ".." && name.find(".joining") == std::string::npos)
                    ++count;
            }
            closedir(folder);
        }
        return count;
    }

    coredata::test::TempDir m_Dir;
    CoreData::DBus::MainLoop m_Loop;
};

inline can_frame RawFrame(canid_t id, unsigned length, std::initializer_list<unsigned> bytes = {})
{
    can_frame frame{};
    frame.can_id = id;
    frame.can_dlc = static_cast<__u8>(length);
    unsigned i = 0;
    for (unsigned byte : bytes)
        frame.data[i++] = static_cast<__u8>(byte);
    return frame;
}

// A frame numbered in its first two bytes.
inline can_frame Numbered(unsigned number, canid_t id = 0x181)
{
    return RawFrame(id, 8, {number >> 8, number & 0xFF});
}

inline unsigned NumberOf(const can_frame& frame) { return frame.data[0] * 256u + frame.data[1]; }

} // namespace cantest
