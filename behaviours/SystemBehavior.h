#pragma once

class BehaviorVisitor;

// The root of every behaviour: a small reactive object that holds handles on data
// items, recomputes inside the write that changed one of its inputs and writes its
// outputs. Visitors find behaviours through Accept.
class SystemBehavior {
public:
    SystemBehavior() = default;
    SystemBehavior(const SystemBehavior&) = delete;
    SystemBehavior& operator=(const SystemBehavior&) = delete;
    virtual ~SystemBehavior() = default;

    // Calls the one visitor operation of the behaviour's class with the behaviour.
    virtual void Accept(BehaviorVisitor& visitor) = 0;
};
