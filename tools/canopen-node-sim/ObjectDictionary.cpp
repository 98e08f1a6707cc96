/*
 * Keeps each object's bytes in a map keyed by (index, sub-index). SetNumber and Number convert
 * between a number and its bytes, least significant first. Get gives empty bytes and Number gives
 * 0 for an object that is absent.
 */
#include "tools/canopen-node-sim/ObjectDictionary.h"

#include <algorithm>

namespace canopensim {

bool ObjectDictionary::Has(std::uint16_t index, std::uint8_t subIndex) const
{
    return m_Objects.count({index, subIndex}) != 0;
}

ObjectDictionary::Bytes ObjectDictionary::Get(std::uint16_t index, std::uint8_t subIndex) const
{
    auto found = m_Objects.find({index, subIndex});
    return found == m_Objects.end() ? Bytes() : found->second;
}

void ObjectDictionary::Set(std::uint16_t index, std::uint8_t subIndex, Bytes bytes)
{
    m_Objects[{index, subIndex}] = std::move(bytes);
}

void ObjectDictionary::SetNumber(std::uint16_t index, std::uint8_t subIndex, std::uint32_t value, unsigned bytes)
{
    // The width is clamped to 1..4, so SetNumber(i, s, 0x1234, 2) stores {0x34, 0x12}, and a width
    // of 0 still stores one byte.
    Bytes data(std::clamp(bytes, 1u, 4u));
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(value >> (8 * i));
    Set(index, subIndex, std::move(data));
}

std::uint32_t ObjectDictionary::Number(std::uint16_t index, std::uint8_t subIndex) const
{
    const Bytes data = Get(index, subIndex);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < data.size() && i < 4; ++i)
        value |= std::uint32_t(data[i]) << (8 * i);
    return value;
}

} // namespace canopensim
