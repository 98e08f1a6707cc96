#pragma once

#include <vector>

namespace CoreData {

// Raw bytes in which byte-block data items lay out their records.
using ByteBlock = std::vector<unsigned char>;

} // namespace CoreData
