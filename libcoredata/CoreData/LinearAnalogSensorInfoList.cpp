/*
 * Gives the sensor list 1-based access with a byte index where 0 stands for 256, and returns a
 * default entry for positions past the end. Lists are compared by their elements only, so the
 * spare entry never affects equality.
 */
#include "CoreData/LinearAnalogSensorInfoList.h"

#include <iterator>

namespace CoreData {

namespace {

// 1-based position of an At index; 0 wraps to 256.
size_t Position(uint8_t index)
{
    return index == 0 ? 256 : index;
}

} // namespace

bool LinearAnalogSensorInfoList::HasIndex(unsigned index) const
{
    return index <= size();
}

LinearAnalogSensorInfo& LinearAnalogSensorInfoList::At(uint8_t index)
{
    size_t position = Position(index);
    // With 3 entries, index 4 gives position 4 and the default entry. Index 0 gives position 256,
    // which is also past the end.
    if (position > size()) {
        missing_ = LinearAnalogSensorInfo();
        return missing_;
    }
    return *std::next(begin(), static_cast<long>(position - 1));
}

const LinearAnalogSensorInfo& LinearAnalogSensorInfoList::At(uint8_t index) const
{
    static const LinearAnalogSensorInfo missing;
    size_t position = Position(index);
    if (position > size())
        return missing;
    return *std::next(begin(), static_cast<long>(position - 1));
}

bool LinearAnalogSensorInfoList::operator==(const LinearAnalogSensorInfoList& other) const
{
    return static_cast<const std::list<LinearAnalogSensorInfo>&>(*this) ==
           static_cast<const std::list<LinearAnalogSensorInfo>&>(other);
}

} // namespace CoreData
