#pragma once

#include <string>

namespace CoreData {
namespace Persistence {

// Turns one value type into the text of its `sysvar` row and back. Owned
// through a shared pointer made from the concrete converter.
template <typename T>
class IValueConverter {
public:
    virtual std::string ToText(const T& value) const = 0;
    // Throws when the text is not a value of T.
    virtual T FromText(const std::string& text) const = 0;

protected:
    IValueConverter() = default;
    ~IValueConverter() = default;
};

} // namespace Persistence
} // namespace CoreData
