#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Units/Unit.h"

#include <boost/signals2/signal.hpp>

#include <memory>
#include <string>

namespace CoreData {

// Follows the int item "Config_UnitSystem" (0 metric, anything else English).
// Made on the first Instance call, which must come after the data-item factory
// and the item exist; until one succeeds, each call tries again and lets the
// factory's error out.
class UnitConverter {
public:
    static UnitConverter& Instance();

    // The item's value, read at every call; non-zero means English.
    static int IsEnglish();
    // The unit's English label when English units are in force, else its metric one.
    static std::string Label(const Unit* unit);
    // Fetches the item anew from the latest factory and listens to the new handle.
    static void Reconnect();

    virtual ~UnitConverter();
    UnitConverter(const UnitConverter&) = delete;
    UnitConverter& operator=(const UnitConverter&) = delete;

private:
    UnitConverter();
    void Attach();
    void OnUnitSystemChanged();

    std::shared_ptr<Datum<int>> unitSystem;
};

// Emitted on every change notification of "Config_UnitSystem", equal values
// included.
extern boost::signals2::signal<void()> UnitSystemChangedSignal;

} // namespace CoreData
