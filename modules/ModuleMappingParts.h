#pragma once

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CoreData/Datum.h"
#include "CoreData/RegisteredDevices/RegisteredDevice.h"

#include <memory>
#include <string>

class IDeviceManager;
class OutputModule;

// Pieces of the node mappings that several module kinds build alike.
namespace ModuleMappingParts {

// The identity uploads of the valve and input modules: serial number (0x1018 sub 4),
// firmware version (0x2001) and reset reason (0x2002), as single sequences.
void AddIdentitySequences(CANOpenMapping& mapping, const CoreData::RegisteredDevice& device,
                          const std::shared_ptr<IDeviceManager>& devices);

// Upload of the hardware-revision character (8 bits) into the text item.
SDO_Builder HardwareRevision(int index, const std::shared_ptr<CoreData::Datum<std::string>>& item);
// Upload of the date of manufacture (32 bits) into the text item.
SDO_Builder DateOfManufacture(int index, const std::shared_ptr<CoreData::Datum<std::string>>& item, bool byteSwapped);

// The valve modules' start-up list after the mapping's own: identity, hardware revision
// (0x2000), date of manufacture (0x200C, firmware 20 and above) and the valve frequency
// "Config_ValveFrequency_Hz" (0x2005, sent again at each change).
void AddValveStartupSDOs(CANOpenMapping& mapping, const CoreData::RegisteredDevice& device,
                         const std::shared_ptr<IDeviceManager>& devices, const std::string& prefix);

// Appends the 16-bit fields of the ports first..last (each item × 1023 / 100, held to
// 0..1023, while "FullSystemActive", else 0; a port without output sends 0), and files
// the PDO with the module as one of its port messages.
void AddPortFields(const std::shared_ptr<PDO_MessageMapping>& pdo, OutputModule& module, int first, int last);

// Makes the receive PDO decode eight zero bytes whenever the device's heartbeat is lost.
void ZeroOnHeartbeatLost(PDO_MessageMapping& pdo, unsigned int partNumber, unsigned int moduleNumber);

// The feedback inputs and digital inputs of receive PDO 1 of the valve modules.
void AddValveInputs(CANOpenMapping& mapping, PDO_MessageMapping& pdo, const std::string& prefix);

// A 16-bit feedback counter decoded into the in-process item `name`, with the
// in-process int item FeedbackStartUpsName(`name`) beside it, counted up whenever the node
// mapping reports the node booting (boot-up or pre-operational). The controllers
// that follow the counter book nothing for a step over a restart of the module.
std::shared_ptr<MappedValue> FeedbackCounter(CANOpenMapping& mapping, const std::string& name);
// The analog inputs of receive PDO 2 of the valve modules, before the supply voltage.
void AddValveAnalogInputs(PDO_MessageMapping& pdo, const std::string& prefix);

} // namespace ModuleMappingParts
