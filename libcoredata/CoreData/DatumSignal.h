#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Signal.h"

#include <memory>

namespace CoreData {

// A signal that fires on every change report of an item, whatever the value.
// It takes the item's handler over.
template <typename T>
class DatumSignal final : public Signal {
public:
    static std::shared_ptr<DatumSignal<T>> Create(const std::shared_ptr<Datum<T>>& item)
    {
        std::shared_ptr<DatumSignal<T>> signal(new DatumSignal<T>(item));
        // The item may outlive the signal; its handler then does nothing.
        std::weak_ptr<DatumSignal<T>> weak = signal;
        item->changed = [weak](Datum<T>&, const T&) {
            if (auto self = weak.lock())
                self->Emit();
        };
        return signal;
    }

private:
    explicit DatumSignal(const std::shared_ptr<Datum<T>>& item) : datum(item) {}

    std::shared_ptr<Datum<T>> datum;
};

} // namespace CoreData
