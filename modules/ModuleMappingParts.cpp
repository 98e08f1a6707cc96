/*
 * Builds the pieces that several module kinds share in their node mappings. These are start-up SDO
 * uploads and downloads that fill in-process text and number items from the device, and PDO field
 * layouts that bind output ports, feedback counters, digital inputs and analog inputs to
 * in-process items. Within one PDO, fields are appended in call order, so the order of the
 * ConnectValue calls is the order of the fields.
 */
#include "modules/ModuleMappingParts.h"

#include "CAN/AdjustableMappedValue.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/CANOpen/SingleSDO_Sequence.h"
#include "CAN/CharacterMappedValue.h"
#include "CAN/ConcreteMappedDatum.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/DateOfManufactureMappedValue.h"
#include "CAN/MomentaryMappedValue.h"
#include "CAN/NullMappedValue.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CoreData/FeedbackStartUps.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/RegisteredDevices/DeviceHeartbeatLostSignal.h"
#include "CoreData/WriteCachedDatum.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/OutputModule.h"

namespace ModuleMappingParts {

namespace {

// Volts per count of the valve modules' analog inputs (7.55 / 65536).
const double ValveAnalogScale = 0.000115203857421875;

} // namespace

void AddIdentitySequences(CANOpenMapping& mapping, const CoreData::RegisteredDevice& device,
                          const std::shared_ptr<IDeviceManager>& devices)
{
    mapping.AddSequence(SingleSDO_Sequence::CreateUpload(
        0x1018, 4, std::make_shared<RegisteredDeviceSerialNumberMappedValue>(device, devices), false));
    mapping.AddSequence(SingleSDO_Sequence::CreateUpload(
        0x2001, 0, std::make_shared<RegisteredDeviceVersionMappedValue>(device, devices, 8, true), false));
    // The restart value is handed a raw pointer to this same mapping, the one the sequence is
    // added to.
    mapping.AddSequence(SingleSDO_Sequence::CreateUpload(
        0x2002, 0, std::make_shared<CanOpenNodeRestartMappedValue>(device, devices, &mapping), false));
}

SDO_Builder HardwareRevision(int index, const std::shared_ptr<CoreData::Datum<std::string>>& item)
{
    return SDO_Builder::Upload(index).SetValue(std::make_shared<CharacterMappedValue>(item));
}

SDO_Builder DateOfManufacture(int index, const std::shared_ptr<CoreData::Datum<std::string>>& item, bool byteSwapped)
{
    return SDO_Builder::Upload(index).SetValue(std::make_shared<DateOfManufactureMappedValue>(item, byteSwapped));
}

void AddValveStartupSDOs(CANOpenMapping& mapping, const CoreData::RegisteredDevice& device,
                         const std::shared_ptr<IDeviceManager>& devices, const std::string& prefix)
{
    AddIdentitySequences(mapping, device, devices);
    // The items are in-process and named with the module prefix; for example, a prefix "Valve1_"
    // gives "Valve1_HardwareRevision".
    mapping.AddSDO(HardwareRevision(0x2000, CoreData::WriteCachedDatum<std::string>::GetLocal(prefix + "HardwareRevision")));
    // The false argument reads the date without byte swapping.
    mapping.AddSDO(
        DateOfManufacture(0x200C, CoreData::WriteCachedDatum<std::string>::GetLocal(prefix + "DateOfManufacture"), false)
            .SetMinVersion(20));
    // The configured frequency goes out as a 16-bit value at scale 1.0, so 200 Hz is sent as 200.
    auto frequency = ConversionMappedValue<int>::CreateScaled(
        CoreData::Factory::latest()->Get<int>("Config_ValveFrequency_Hz"), 16, true, 1.0);
    mapping.AddSequence(SingleSDO_Sequence::CreateDownload(0x2005, 0, frequency, false));
}

void AddPortFields(const std::shared_ptr<PDO_MessageMapping>& pdo, OutputModule& module, int first, int last)
{
    // Ports are added in rising order, one field each; for example, first 1 and last 4 give four
    // fields, while a last below first gives none but still files the PDO.
    for (int port = first; port <= last; ++port)
        pdo->ConnectValue(std::make_shared<AdjustableMappedValue>(module.GetOutputDatum(port), 16, true));
    module.AddPortMessage(pdo);
}

void ZeroOnHeartbeatLost(PDO_MessageMapping& pdo, unsigned int partNumber, unsigned int moduleNumber)
{
    pdo.SetUpdateSignal(std::make_shared<CoreData::DeviceHeartbeatLostSignal>(partNumber, moduleNumber));
}

void AddValveInputs(CANOpenMapping& mapping, PDO_MessageMapping& pdo, const std::string& prefix)
{
    // The three feedback counters come first, named with the prefix plus FB1, FB2 and FB3.
    for (int feedback = 1; feedback <= 3; ++feedback)
        pdo.ConnectValue(FeedbackCounter(mapping, prefix + "FB" + std::to_string(feedback)));
    // The null values fill positions of the message that carry no item.
    pdo.ConnectValue(NullMappedValue::Create(2, 0));
    // Inputs are connected from IN6 down to IN1, so IN6 takes the first input position after the
    // padding.
    for (int input = 6; input >= 1; --input)
        pdo.ConnectValue(MomentaryMappedValue::Create(prefix + "IN" + std::to_string(input), mapping.Communicating, false));
    pdo.ConnectValue(NullMappedValue::Create(8, 0));
}

std::shared_ptr<MappedValue> FeedbackCounter(CANOpenMapping& mapping, const std::string& name)
{
    auto startUps = CoreData::LocalFactory::GetDatum<int>(CoreData::FeedbackStartUpsName(name), false);
    // The handler keeps its own reference to the start-up item, and only true reports count; for
    // example, two boot reports raise a count of 5 to 7.
    mapping.BootState.connect([startUps](bool booting) {
        if (booting)
            startUps->Write(startUps->Read() + 1);
    });
    // The counter itself is decoded as a 16-bit timestamped int into the write-cached in-process
    // item of the given name.
    return ConcreteMappedDatum<CoreData::Timestamped<int>>::Create(
        CoreData::WriteCachedDatum<CoreData::Timestamped<int>>::GetLocal(name), 16);
}

void AddValveAnalogInputs(PDO_MessageMapping& pdo, const std::string& prefix)
{
    // AN1 comes before AN2, each a 16-bit field scaled to volts; for example, a raw 32768 gives
    // 3.775 V.
    for (const char* input : {"AN1", "AN2"})
        pdo.ConnectValue(ConversionMappedValue<double>::CreateScaled(
            CoreData::WriteCachedDatum<double>::GetLocal(prefix + input), 16, true, ValveAnalogScale));
}

} // namespace ModuleMappingParts
