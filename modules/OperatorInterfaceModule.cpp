/*
 * Builds the CANopen mapping of the operator interface node: identity and version uploads, a
 * node-restart object, a backlight download, and one receive PDO whose fields turn encoder counts
 * and key bits into strokes on the KeyEvents sink. The three encoders are members that the PDO
 * shares, so the boot-state handler can reset their counts. CreateMapping hands the same reboot
 * item to the mapping as its boot-state item, and that item's change handler drives
 * OnOperatorReboot.
 */
#include "modules/OperatorInterfaceModule.h"

#include "CAN/CANOpen/CANOpenMapping.h"
#include "CAN/CANOpen/SDO_Builder.h"
#include "CAN/ConversionMappedValue.h"
#include "CAN/IDeviceManager.h"
#include "CAN/KeyMappedValue.h"
#include "CAN/NullMappedValue.h"
#include "CAN/RegisteredDeviceSerialNumberMappedValue.h"
#include "CAN/RegisteredDeviceVersionMappedValue.h"
#include "modules/CanOpenNodeRestartMappedValue.h"
#include "modules/ModuleVisitor.h"

#include <linux/input-event-codes.h>
#include <utility>

namespace {

// The keys of bytes 3 and 4, from bit 7 of byte 3 on; 0 is the unused bit 7 of byte 4.
const int PayloadKeys[] = {
    KEY_F1, KEY_F2,   KEY_F3,   KEY_F4,    KEY_F5,     KEY_F6,    KEY_F7,     KEY_F8,
    0,      KEY_UP,   KEY_DOWN, KEY_LEFT,  KEY_RIGHT,  KEY_ENTER, KEY_F11,    KEY_F12,
};

// The backlight table mode that sends 0 % for level 0.
constexpr int BacklightFromZero = 1;

} // namespace

// Each encoder is given its pair of keys and the same key sink; the keys of the three pairs match
// the encoder bytes 0, 1 and 2 of the PDO in the order they are connected.
OperatorInterfaceModule::OperatorInterfaceModule(KeyEvents keys)
    : Module(PartNumber, 1),
      m_Keys(std::move(keys)),
      m_FirstEncoder(std::make_shared<EncoderMappedValue>(KEY_F10, KEY_F9, 8, m_Keys)),
      m_SecondEncoder(std::make_shared<EncoderMappedValue>(KEY_HOME, KEY_END, 8, m_Keys)),
      m_ThirdEncoder(std::make_shared<EncoderMappedValue>(KEY_PAGEUP, KEY_PAGEDOWN, 8, m_Keys)),
      m_Reboot(CoreData::WriteCachedDatum<bool>::GetLocal("OperatorReboot"))
{
    m_Reboot->changed = [this](CoreData::Datum<bool>&, const bool& booting) { OnOperatorReboot(booting); };
}

void OperatorInterfaceModule::Accept(ModuleVisitor& visitor)
{
    visitor.VisitOperatorInterfaceModule(*this);
}

void OperatorInterfaceModule::OnOperatorReboot(bool booting)
{
    // Only the start of a boot clears the counts; the item returning to false does nothing.
    if (!booting)
        return;
    m_FirstEncoder->Reset();
    m_SecondEncoder->Reset();
    m_ThirdEncoder->Reset();
}

std::shared_ptr<CANOpenMapping> OperatorInterfaceModule::CreateMapping(std::shared_ptr<IDeviceManager> devices)
{
    const CoreData::RegisteredDevice device = devices->GetDeviceByModuleNumber(GetPartNumber(), GetModuleNumber());
    auto mapping = MakeNodeMapping(devices, false, true);
    mapping->SkipEStopResetDuringTest();
    mapping->RequireKeyPowerForEStopReset();

    // Got before anything is queued: a store without it fails the whole build.
    auto present = CoreData::WriteCachedDatum<bool>::Get("CANOpenOperatorInterfacePresent");
    auto backlight = CoreData::WriteCachedDatum<int>::Get("BacklightLevel");
    // The lambda holds its own reference to the presence item, so the item follows every change of
    // the communicating state after this call returns.
    mapping->Communicating.connect([present](bool communicating) { present->Write(communicating); });

    mapping->AddSDO(SDO_Builder::Upload(0x1018).SwapIndexBytes().SetSubIndex(4).SetValue(
        std::make_shared<RegisteredDeviceSerialNumberMappedValue>(device, devices)));
    mapping->AddSDO(SDO_Builder::Upload(0x2001).SwapIndexBytes().SetValue(
        std::make_shared<RegisteredDeviceVersionMappedValue>(device, devices, 8, true)));
    mapping->AddSDO(SDO_Builder::Upload(0x2002).SwapIndexBytes().SetValue(
        std::make_shared<CanOpenNodeRestartMappedValue>(device, devices, mapping.get())));
    mapping->AddSDO(SDO_Builder::Download(0x2006).SwapIndexBytes().SetValue(
        ConversionMappedValue<int>::CreateBrightnessSteps(backlight, 8, BacklightFromZero)));

    // Fields are laid out in connection order: three encoder bytes, then 16 one-bit key fields for
    // bytes 3 and 4, then 24 null bits, which makes 24 + 16 + 24 = 64 bits, one full frame.
    auto pdo = mapping->AddReceivePDO(false);
    pdo->ConnectValue(m_FirstEncoder);
    pdo->ConnectValue(m_SecondEncoder);
    pdo->ConnectValue(m_ThirdEncoder);
    for (int key : PayloadKeys) {
        if (key)
            pdo->ConnectValue(std::make_shared<KeyMappedValue>(key, m_Keys));
        else
            pdo->ConnectValue(NullMappedValue::Create(1, 0));
    }
    pdo->ConnectValue(NullMappedValue::Create(24, 0));

    // The mapping writes the node's boot state to this item, and the handler set in the
    // constructor turns that into OnOperatorReboot.
    mapping->SetBootStateItem(m_Reboot);
    return mapping;
}
