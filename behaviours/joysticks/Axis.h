#pragma once

#include "behaviours/SystemBehavior.h"
#include "CoreData/Datum.h"

#include <functional>
#include <memory>

// One stick axis: the raw reading, a signed 16-bit number, becomes two magnitudes in
// percent, one per side of centre. Both are 0 while the truck is E-stopped, while I/O
// is disabled and while joystick normalisation runs. It recomputes on every change of
// the reading and of those three items; a new axis writes nothing.
class Axis : public SystemBehavior {
public:
    // The axis takes the raw handle's change hook over for as long as it lives.
    Axis(std::shared_ptr<CoreData::Datum<int>> raw, std::shared_ptr<CoreData::Datum<int>> negativeOut,
         std::shared_ptr<CoreData::Datum<int>> positiveOut);
    ~Axis() override;

    // Called after every recomputation, when set.
    std::function<void()> Changed;

    void OnInputChanged();

    // Axes are not visited.
    void Accept(BehaviorVisitor&) override {}

private:
    void Recompute();

    std::shared_ptr<CoreData::Datum<int>> rawItem;
    std::shared_ptr<CoreData::Datum<int>> negativeOutput;
    std::shared_ptr<CoreData::Datum<int>> positiveOutput;
    std::shared_ptr<CoreData::Datum<bool>> eStopItem;
    std::shared_ptr<CoreData::Datum<bool>> ioEnableItem;
    std::shared_ptr<CoreData::Datum<bool>> normalizationItem;
};
