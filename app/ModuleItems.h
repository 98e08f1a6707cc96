#pragma once

// Declares, with their defaults, the data-store items that the modules' objects get
// and that nobody else declares: what the hub publishes (supply voltages, status
// bits, the debounced warnings, its presence and identity), the diagnostics switch, and
// an empty output list "<kind>Outputs" for every output kind until the configuration
// fills them. Called before the module list is made, in both modes; an item that
// exists keeps its value.
void DeclareModuleItems();
