#pragma once

#include "CAN/CanMessage.h"
#include "tools/canopen-node-sim/SimulatedNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace canopensim {

// One signal of a module's process data: where it lies in which PDO. A PDO is named by
// its identifier base (0x180, 0x280, 0x380: sent by the module; 0x200 ... 0x500 and
// 0x240: received by it). Multi-byte numbers go least significant byte first.
struct PdoField {
    std::string name;
    std::uint16_t base;
    unsigned byte;
    // Width in bits: 1 (a bit of the byte, see bit), 8 or 16.
    unsigned bits;
    unsigned bit;
    // Engineering unit per count (1 for counts and bits).
    double scale;
};

// What a simulated node needs to stand for one module type of this system.
struct ModuleProfile {
    const char* name;
    std::uint32_t partNumber;
    IndexOrder order;
    unsigned char defaultNodeId;
    // The start-up objects the control program reads and writes: index, sub-index and
    // size in bytes; the firmware version object gets the configured version.
    struct Object {
        std::uint16_t index;
        std::uint8_t subIndex;
        unsigned bytes;
        std::uint32_t value;
    };
    std::vector<Object> objects;
    std::uint16_t firmwareObject;
    std::vector<PdoField> sent;
    std::vector<PdoField> received;
};

// The profiles of the hub, the 20-port and 10-port valve modules, the direct module, the
// RX27 input module, the TZLR and Varkstell joystick controllers, the Oxvel grip, the
// operator interface and the simulator.
const std::vector<ModuleProfile>& ModuleProfiles();
// By name ("hub", "20port", "10port", "direct", "rx27", "tzlr", "varkstell", "grip",
// "oi", "simulator") or part number; null when none.
const ModuleProfile* FindProfile(const std::string& nameOrPart);
const ModuleProfile* FindProfile(std::uint32_t partNumber);

// Gives the node the profile's start-up objects, with the firmware version.
void ApplyProfile(SimulatedNode& node, const ModuleProfile& profile, unsigned firmwareVersion);

// Puts the value (in the field's unit) into the payload: count = value / scale, rounded.
void EncodeField(const PdoField& field, double value, unsigned char* data);
double DecodeField(const PdoField& field, const unsigned char* data);

// The valve modules (20-port, 10-port, direct): their ports "port<k>" are valve commands,
// a word of which the full scale is 100 % duty.
bool IsValveModule(const ModuleProfile& profile);
const double DefaultValveFullScale = 1000.0;
// The duty in percent a port word commands, clamped to 0..100.
double ValveDuty(double word, double fullScale);

// "20port node 9 0x209: port1=600 (60.0 %) port2=0 (0.0 %) ..." for a frame the module
// receives (the duty only for a valve module's ports), or empty when the profile has
// no field in that PDO.
std::string DescribeReceived(const ModuleProfile& profile, unsigned char nodeId, const CanMessage& frame,
                             double valveFullScale = DefaultValveFullScale);

} // namespace canopensim
