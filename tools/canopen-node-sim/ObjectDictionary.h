#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace canopensim {

// The objects of a simulated node: (index, sub-index) to the bytes as they travel,
// numbers least significant byte first.
class ObjectDictionary {
public:
    using Bytes = std::vector<unsigned char>;

    bool Has(std::uint16_t index, std::uint8_t subIndex) const;
    // The bytes of an object; empty when there is none.
    Bytes Get(std::uint16_t index, std::uint8_t subIndex) const;
    // Creates or replaces the object.
    void Set(std::uint16_t index, std::uint8_t subIndex, Bytes bytes);
    // A number of 1 to 4 bytes.
    void SetNumber(std::uint16_t index, std::uint8_t subIndex, std::uint32_t value, unsigned bytes);
    // The object's bytes read as a number (at most 4 bytes); 0 when there is none.
    std::uint32_t Number(std::uint16_t index, std::uint8_t subIndex) const;

private:
    std::map<std::pair<std::uint16_t, std::uint8_t>, Bytes> m_Objects;
};

} // namespace canopensim
