#include "behaviours/joysticks/Axis.h"

#include "CoreData/Factory.h"

#include <cstdint>
#include <utility>

namespace {

// Full deflection is one count further below centre than above it.
constexpr int FullAbove = 32767;
constexpr int FullBelow = 32768;

} // namespace

Axis::Axis(std::shared_ptr<CoreData::Datum<int>> raw, std::shared_ptr<CoreData::Datum<int>> negativeOut,
           std::shared_ptr<CoreData::Datum<int>> positiveOut)
    : rawItem(std::move(raw)), negativeOutput(std::move(negativeOut)), positiveOutput(std::move(positiveOut))
{
    auto* factory = CoreData::Factory::latest();
    eStopItem = factory->Get<bool>("EStopSystemsHalted");
    ioEnableItem = factory->Get<bool>("IOEnable");
    normalizationItem = factory->Get<bool>("JoystickNormalizationModeActive");

    rawItem->changed = [this](CoreData::Datum<int>&, const int&) { OnInputChanged(); };
    for (const auto& item : {eStopItem, ioEnableItem, normalizationItem})
        item->changed = [this](CoreData::Datum<bool>&, const bool&) { OnInputChanged(); };
}

Axis::~Axis()
{
    // The raw handle may outlive the axis in its creator's hands.
    rawItem->changed = nullptr;
}

void Axis::OnInputChanged()
{
    Recompute();
    if (Changed)
        Changed();
}

void Axis::Recompute()
{
    int percent = 0;
    if (!eStopItem->Read() && ioEnableItem->Read() && !normalizationItem->Read()) {
        // The reading is a signed 16-bit number whatever the item holds: 65535 is -1.
        const int x = static_cast<std::int16_t>(static_cast<std::uint16_t>(rawItem->Read()));
        if (x > 0)
            percent = x * 100 / FullAbove;
        else if (x < 0)
            percent = x * 100 / FullBelow;
    }

    if (percent > 0) {
        positiveOutput->Write(percent);
        negativeOutput->Write(0);
    } else {
        positiveOutput->Write(0);
        negativeOutput->Write(-percent);
    }
}
