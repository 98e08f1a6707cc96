/*
 * Checks the in-memory CAN bus: Send keeps each frame in m_SentFrames and reports success, and
 * Receive takes frames from m_FramesToReceive oldest first. On an empty queue, Receive returns
 * false and leaves its argument as it was.
 */
#include "CAN/Interfaces/DummyICANBus.h"

#include <gtest/gtest.h>

namespace {

using kit::Interfaces::CAN::DummyICANBus;

CanMessage Frame(std::uint32_t id, unsigned char first, timespec stamp = {})
{
    CanMessage frame;
    frame.m_Id = id;
    frame.m_Data[0] = first;
    frame.m_Timestamp = stamp;
    return frame;
}

TEST(DummyICANBusTest, KeepsSentFramesAndHandsOutQueuedFramesOldestFirst)
{
    DummyICANBus bus;
    EXPECT_TRUE(bus.Send(Frame(0x201, 1)));
    EXPECT_TRUE(bus.Send(Frame(0x202, 2)));
    ASSERT_EQ(bus.m_SentFrames.size(), 2u);
    EXPECT_EQ(bus.m_SentFrames.front(), Frame(0x201, 1));
    EXPECT_EQ(bus.m_SentFrames.back(), Frame(0x202, 2));

    bus.m_FramesToReceive.push(Frame(0x181, 7, {5, 6}));
    bus.m_FramesToReceive.push(Frame(0x182, 8));
    CanMessage frame;
    ASSERT_TRUE(bus.Receive(frame));
    // These frames compare equal despite different time stamps, so the stamps are checked field by
    // field.
    EXPECT_EQ(frame, Frame(0x181, 7));
    EXPECT_EQ(frame.m_Timestamp.tv_sec, 5);
    EXPECT_EQ(frame.m_Timestamp.tv_nsec, 6);
    ASSERT_TRUE(bus.Receive(frame));
    EXPECT_EQ(frame, Frame(0x182, 8));
    EXPECT_TRUE(bus.m_FramesToReceive.empty());
}

TEST(DummyICANBusTest, ReceiveOnEmptyQueueLeavesTheFrameUntouched)
{
    DummyICANBus bus;
    CanMessage frame = Frame(0x555, 9, {3, 4});
    EXPECT_FALSE(bus.Receive(frame));
    EXPECT_EQ(frame, Frame(0x555, 9));
    EXPECT_EQ(frame.m_Timestamp.tv_sec, 3);
    EXPECT_EQ(frame.m_Timestamp.tv_nsec, 4);
}

} // namespace
