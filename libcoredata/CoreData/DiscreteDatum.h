#pragma once

#include "CoreData/Datum.h"

#include <memory>

namespace CoreData {

// An unnamed in-process item owned by whoever holds it. Every write stores the
// value and calls the handler, changed or not.
template <typename T>
class DiscreteDatum final : public Datum<T> {
public:
    DiscreteDatum() = default;

    static std::shared_ptr<DiscreteDatum<T>> Create() { return std::make_shared<DiscreteDatum<T>>(); }

    T Read() override { return value; }

    void Write(const T& newValue) override
    {
        value = newValue;
        if (this->changed)
            this->changed(*this, newValue);
    }

private:
    T value{};
};

} // namespace CoreData
