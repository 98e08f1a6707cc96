#pragma once

#include <memory>

class AutoRecall;
class Float;
class ImplementSupervisor;
template <typename T>
class TimedBehaviorUpdater;

namespace XML {

// The services of the program that the configuration hands what it builds to: the
// implements go to the implement supervisor, the adjustable times of the auto-recalls
// and of the floats to their registries. The start-up makes them and gives them to the
// reader, which hands them down to every element it reads (XMLParser::Context). A
// service left empty is missing: what would go to it is dropped, and that is logged.
struct ParseContext {
    std::shared_ptr<ImplementSupervisor> implements;
    std::shared_ptr<TimedBehaviorUpdater<AutoRecall>> autoRecalls;
    std::shared_ptr<TimedBehaviorUpdater<Float>> floats;
};

} // namespace XML
