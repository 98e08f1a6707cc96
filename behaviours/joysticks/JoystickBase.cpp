/*
 * Stores the identity that Matches compares and makes the four direction values, each by
 * CreateDiscrete for this joystick. The axes write these values and the joystick models read them.
 */
#include "behaviours/joysticks/JoystickBase.h"

JoystickBase::JoystickBase(const std::string& partName, std::uint8_t moduleNumber, std::uint8_t joystickNumber)
    : moduleNumber(moduleNumber), joystickNumber(joystickNumber), partName(partName),
      forwardValue(CoreData::WriteCachedDatum<int>::CreateDiscrete()),
      backwardValue(CoreData::WriteCachedDatum<int>::CreateDiscrete()),
      leftValue(CoreData::WriteCachedDatum<int>::CreateDiscrete()),
      rightValue(CoreData::WriteCachedDatum<int>::CreateDiscrete())
{
}

bool JoystickBase::Matches(const std::string& partName, std::uint8_t moduleNumber, std::uint8_t joystickNumber) const
{
    return partName == this->partName && moduleNumber == this->moduleNumber && joystickNumber == this->joystickNumber;
}
