#pragma once

#include <vector>

// The bytes of a block transfer: the source of a download, the sink of an upload.
class BlockSerializer {
public:
    virtual ~BlockSerializer() = default;

    // Fills the given, empty vector with the bytes to write to the node.
    virtual void Serialize(std::vector<unsigned char>& data) = 0;
    // Takes the bytes read from the node once their CRC matched.
    virtual void Deserialize(std::vector<unsigned char>& data) = 0;
};
