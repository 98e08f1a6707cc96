#pragma once

#include <string>

namespace CoreData {

// A request to transfer a file. The transfer codes belong to the component that
// serves the item; this record only carries them.
struct FileCommand {
    int TransferType = 1;
    std::string Filename;

    bool operator==(const FileCommand& other) const
    {
        return TransferType == other.TransferType && Filename == other.Filename;
    }
    bool operator!=(const FileCommand& other) const { return !(*this == other); }
};

} // namespace CoreData
