#pragma once

#include "CoreData/IWatch.h"

#include <memory>

namespace CoreData::DBus {

class LoopWatch;

// A readability watch on a descriptor in the loop of the bus library's default
// dispatcher. The descriptor stays the user's and is never closed here.
class Watch : public IWatch {
public:
    // std::runtime_error when the default dispatcher is not a DBus::DefaultMainLoop.
    static std::shared_ptr<IWatch> Create(int descriptor);

    ~Watch() override;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    void SetEnabled(bool on) override;

private:
    Watch() = default;
    void Ready();

    std::unique_ptr<LoopWatch> watch_;
};

} // namespace CoreData::DBus
