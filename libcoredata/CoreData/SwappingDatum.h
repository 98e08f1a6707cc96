#pragma once

#include "CoreData/Datum.h"

#include <memory>

namespace CoreData {

// Stands for one of two items, chosen by the current value of a bool item. It
// takes the handlers of all three items over; it reports a change of the chosen
// item and every report of the selector, always with the chosen item's value.
template <typename T>
class SwappingDatum final : public Datum<T> {
public:
    static std::shared_ptr<SwappingDatum<T>> Create(const std::shared_ptr<Datum<bool>>& selector,
                                                    const std::shared_ptr<Datum<T>>& whenFalse,
                                                    const std::shared_ptr<Datum<T>>& whenTrue)
    {
        std::shared_ptr<SwappingDatum<T>> item(new SwappingDatum<T>(selector, whenFalse, whenTrue));
        item->changed = [](Datum<T>&, const T&) {};
        // The items may outlive the adapter; their handlers then do nothing.
        std::weak_ptr<SwappingDatum<T>> weak = item;
        selector->changed = [weak](Datum<bool>&, const bool&) {
            if (auto self = weak.lock())
                self->OnSelectorChanged();
        };
        whenFalse->changed = [weak](Datum<T>&, const T&) {
            if (auto self = weak.lock())
                self->OnSourceChanged(false);
        };
        whenTrue->changed = [weak](Datum<T>&, const T&) {
            if (auto self = weak.lock())
                self->OnSourceChanged(true);
        };
        return item;
    }

    T Read() override { return selector->Read() ? whenTrue->Read() : whenFalse->Read(); }

    void Write(const T& newValue) override
    {
        if (selector->Read())
            whenTrue->Write(newValue);
        else
            whenFalse->Write(newValue);
    }

private:
    SwappingDatum(const std::shared_ptr<Datum<bool>>& selectorItem, const std::shared_ptr<Datum<T>>& falseItem,
                  const std::shared_ptr<Datum<T>>& trueItem)
        : selector(selectorItem), whenFalse(falseItem), whenTrue(trueItem)
    {
    }

    void OnSelectorChanged() { Report(); }

    void OnSourceChanged(bool which)
    {
        if (selector->Read() == which)
            Report();
    }

    void Report()
    {
        const T current = Read();
        if (this->changed)
            this->changed(*this, current);
    }

    std::shared_ptr<Datum<bool>> selector;
    std::shared_ptr<Datum<T>> whenFalse;
    std::shared_ptr<Datum<T>> whenTrue;
};

} // namespace CoreData
