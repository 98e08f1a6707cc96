#pragma once

#include "CoreData/ByteBlock.h"
#include "CoreData/Datum.h"
#include "CoreData/VarkstellFunctionSetting.h"

#include <memory>
#include <vector>

// A list of Varkstell joystick settings kept in a byte-block item: the version
// byte 1, then per setting its interlock flag (0 or 1) and the low byte of its type.
// Every change of the byte block is reported with the list decoded anew.
class VarkstellInfoDatum : public CoreData::Datum<std::vector<VarkstellFunctionSetting>> {
public:
    // Takes over the handle's change handler; the handle must not outlive this object
    // in other hands.
    explicit VarkstellInfoDatum(const std::shared_ptr<CoreData::Datum<CoreData::ByteBlock>>& handle);

    // Decodes the current bytes; an unsupported version is logged and gives no settings.
    std::vector<VarkstellFunctionSetting> Read() override;
    void Write(const std::vector<VarkstellFunctionSetting>& settings) override;

    void OnBytesChanged();

private:
    std::shared_ptr<CoreData::Datum<CoreData::ByteBlock>> byteBlock;
};
