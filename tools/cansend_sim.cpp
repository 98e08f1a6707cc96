// Sends one frame on a CAN bus, written as for cansend.
// Usage: cansend-sim <device> <frame>, e.g. cansend-sim sim:can0 181#0102 or 18FF0001#1122334455667788.
// A sim:<name> bus lives in COREDATA_CAN_SIM_DIR; without it the program says which
// folder it sends to.

#include "CAN/Interfaces/ICanDevice.h"
#include "tools/CanFrameText.h"
#include "tools/SimFolderNote.h"

#include <cstdio>
#include <exception>

using kit::Interfaces::CAN::ICanDevice;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <device> <id>#<data>   (for example sim:can0 181#0102)\n", argv[0]);
        return 1;
    }
    can_frame frame;
    std::string error;
    if (!tools::ParseFrame(argv[2], frame, error)) {
        std::fprintf(stderr, "%s: bad frame \"%s\": %s\n", argv[0], argv[2], error.c_str());
        return 1;
    }
    // Sending on the bus of another folder reaches nobody there: the folder taken by
    // default is named.
    std::fputs(tools::DefaultSimFolderNote(argv[0], argv[1]).c_str(), stderr);
    try {
        auto bus = ICanDevice::Open(argv[1]);
        if (!bus->Write(frame)) {
            std::fprintf(stderr, "%s: sending on %s failed\n", argv[0], argv[1]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
