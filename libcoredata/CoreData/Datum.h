#pragma once

#include <functional>

namespace CoreData {

// A named or unnamed value that can be read and written and that carries one
// change handler. Which events call the handler is up to each implementation.
template <typename T>
class Datum {
public:
    // Called with the datum whose handler it is and that datum's new value.
    // Assigning replaces the previous handler; an empty function removes it.
    using Handler = std::function<void(Datum<T>&, const T&)>;

    Datum() = default;
    Datum(const Datum&) = delete;
    Datum& operator=(const Datum&) = delete;

    virtual T Read() = 0;
    virtual void Write(const T& value) = 0;
    virtual ~Datum() = default;

    Handler changed;
};

} // namespace CoreData
