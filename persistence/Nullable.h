#pragma once

#include <stdexcept>
#include <utility>

namespace CoreData {

// A column value that may be SQL NULL. The value is meaningful only when the
// flag is clear; reading the value of a null one throws std::logic_error.
template <typename T>
class Nullable {
public:
    Nullable() : isNull(true), value() {}
    explicit Nullable(T v) : isNull(false), value(std::move(v)) {}

    bool IsNull() const { return isNull; }
    const T& Value() const
    {
        if (isNull)
            throw std::logic_error("Nullable: the value of a NULL column was read");
        return value;
    }

private:
    bool isNull;
    T value;
};

} // namespace CoreData
