#pragma once

#include "CoreData/ByteBlock.h"
#include "CoreData/Datum.h"
#include "CoreData/Factory.h"
#include "CoreData/JoystickInterlockInfo.h"

#include <memory>
#include <string>
#include <vector>

namespace CoreData {

// The joysticks' interlock list kept in a byte-block item: four bytes per entry
// in field order, without header. Every change of the byte block is reported
// with the list decoded anew.
class JoystickInfoSerializationDatum : public Datum<std::vector<JoystickInterlockInfo>> {
public:
    // Takes over the handle's change handler; the handle must not outlive this object
    // in other hands.
    explicit JoystickInfoSerializationDatum(const std::shared_ptr<Datum<ByteBlock>>& handle);

    // Decodes the current bytes; one to three bytes left at the end are no entry.
    std::vector<JoystickInterlockInfo> Read() override;
    void Write(const std::vector<JoystickInterlockInfo>& entries) override;

    void OnBytesChanged();

private:
    std::shared_ptr<Datum<ByteBlock>> byteBlock;
};

// A JoystickInfoSerializationDatum over the byte-block item of that name, which its
// owner declares as a byte block.
template <>
std::shared_ptr<Datum<std::vector<JoystickInterlockInfo>>> Factory::Get<std::vector<JoystickInterlockInfo>>(
    const std::string& name);

} // namespace CoreData
