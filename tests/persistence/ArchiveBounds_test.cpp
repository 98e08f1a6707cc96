// Archive texts that claim more than they hold: every one is refused with the
// converter's usual error before anything large is allocated for it.

#include "persistence/ValueConverter.h"

#include "CoreData/ValueTypes.h"

#include <boost/archive/archive_exception.hpp>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

// The replacement operators below pair malloc with free throughout; GCC sees
// only the operator new of the calling code and warns wrongly.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// The largest single request to operator new while counting is on.
std::atomic<bool> counting{false};
std::atomic<std::size_t> largest{0};

void* Allocate(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed)) {
        std::size_t seen = largest.load(std::memory_order_relaxed);
        while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
        }
    }
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

namespace {

using namespace CoreData;
using CoreData::Persistence::ValueConverter;

const std::string Header = "22 serialization::archive 18 ";
// What reading a short hostile text may take at most in one piece.
const std::size_t AllocationLimit = 4096;

template <typename T>
std::function<void(const std::string&)> Reader()
{
    return [](const std::string& text) { ValueConverter<T>().FromText(text); };
}

struct HostileCase {
    const char* type;
    std::function<void(const std::string&)> read;
    // A valid text of the type, to show the reader takes what is sound.
    std::string sound;
    // Each claims more than it holds: a huge count, a negative one, a count
    // larger than the text, a truncated text, a huge string length.
    std::vector<std::string> hostile;
};

void PrintTo(const HostileCase& c, std::ostream* os)
{
    *os << c.type;
}

const HostileCase Cases[] = {
    {"byte_block",
     Reader<ByteBlock>(),
     Header + "3 0 1 2 255\n",
     {Header + "3000000000 0 1 2\n", Header + "-1 0 1\n", Header + "50 0 1 2 3\n", Header + "3 0 1 2",
      Header + "18446744073709551615 0 7\n"}},
    {"material_map",
     Reader<MaterialMap>(),
     Header + "0 0 1 0 0 0 4 Salt 1.5\n",
     {Header + "0 0 3000000000 0 0 0 4 Salt 1.5\n", Header + "0 0 -1 0 0 0 4 Salt 1.5\n",
      Header + "0 0 40 0 0 0 4 Salt 1.5 4 Sand 2\n", Header + "0 0 2 0 0 0 4 Salt 1.5 4 Sa",
      Header + "0 0 1 0 0 0 4000000000 Salt 1.5\n"}},
    {"string_int_map",
     Reader<StringIntMap>(),
     Header + "0 0 2 0 0 0 1 a 1 1 b -2\n",
     {Header + "0 0 3000000000 0 0 0 1 a 1\n", Header + "0 0 -5 0 0 0 1 a 1\n", Header + "0 0 30 0 0 0 1 a 1 1 b 2\n",
      Header + "0 0 2 0 0 0 1 a 1 1 b", Header + "0 0 1 0 0 0 -1 a 1\n"}},
    {"prop_output_map",
     Reader<ProportionalOutputMap>(),
     Header + "0 0 1 0 0 0 1 x 0 0 3 4\n",
     {Header + "0 0 3000000000 0 0 0 1 x 0 0 3 4\n", Header + "0 0 -1 0 0 0 1 x 0 0 3 4\n",
      Header + "0 0 20 0 0 0 1 x 0 0 3 4\n", Header + "0 0 1 0 0 0 1 x 0 0 3", Header + "0 0 1 0 0 0 99999999999 x 0 0 3 4\n"}},
    {"linear_analog_sensors",
     Reader<LinearAnalogSensorInfoList>(),
     Header + "0 0 1 1 0 1 1 A 3 psi 1 2 3 4 9\n",
     {Header + "0 0 3000000000 1 0 1 1 A 3 psi 1 2 3 4 9\n", Header + "0 0 -1 1 0 1 1 A 3 psi 1 2 3 4 9\n",
      Header + "0 0 25 1 0 1 1 A 3 psi 1 2 3 4 9\n", Header + "0 0 1 1 0 1 1 A 3 psi 1 2 3",
      Header + "0 0 1 1 0 1 1 A 3000000000 psi 1 2 3 4 9\n"}},
    {"registered_devices",
     Reader<RegisteredDeviceList>(),
     Header + "0 0 1 0 0 0 57241 1234 60 3 1 X 2 0 1 2\n",
     {Header + "0 0 3000000000 0 0 0 57241 1234 60 3 1 X 0 0\n", Header + "0 0 -1 0 0 0 57241 1234 60 3 1 X 0 0\n",
      Header + "0 0 1 0 0 0 57241 1234 60 3 1 X 3000000000 0 1\n", Header + "0 0 1 0 0 0 57241 1234 60 3 1 X -1 0 1\n",
      Header + "0 0 1 0 0 0 57241 1234 60 3 1 X 2 0 1", Header + "0 0 1 0 0 0 57241 1234 60 3 3000000000 X 0 0\n"}},
};

class HostileArchiveTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchiveTest, IsRefusedWithoutALargeAllocation)
{
    const HostileCase& c = GetParam();
    EXPECT_NO_THROW(c.read(c.sound));
    for (const std::string& text : c.hostile) {
        largest = 0;
        counting = true;
        bool refused = false;
        try {
            c.read(text);
        } catch (const boost::archive::archive_exception&) {
            refused = true;
        } catch (...) {
        }
        counting = false;
        EXPECT_TRUE(refused) << text;
        EXPECT_LE(largest.load(), AllocationLimit) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(ValueConverterArchive, HostileArchiveTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.type); });

// The bound is on what the text can hold, not a fixed size: a large sound
// value still reads.
TEST(ValueConverterArchive, LargeSoundValueReads)
{
    ByteBlock block(100000, 7);
    ValueConverter<ByteBlock> converter;
    EXPECT_TRUE(converter.FromText(converter.ToText(block)) == block);
    std::string name(70000, 'n');
    StringIntMap map{{name, 1}};
    EXPECT_TRUE(ValueConverter<StringIntMap>().FromText(ValueConverter<StringIntMap>().ToText(map)) == map);
}

} // namespace
