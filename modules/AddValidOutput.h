#pragma once

#include <string>

// Registers a configured output of the kind (an OutputType): the data-store list
// "<kind>Outputs" (declared empty when the store lacks it) gets an entry for the name
// unless it has one (minimum 0 and level 100 for on/off and switch outputs, 20 and 75
// for the others) and is written back either way; the in-process list
// "<kind>ValidOutputs" gets the name with that default entry. The text of the kind
// comes from StringsFor<OutputType>, which throws std::out_of_range for an unknown
// kind; the factory's errors pass on.
void AddValidOutput(int outputType, const std::string& outputName);

// "<kind text>Outputs".
std::string OutputsItemName(int outputType);
