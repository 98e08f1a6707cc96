#pragma once

#include "behaviours/SystemBehavior.h"
#include "CAN/KeyEvents.h"

#include <cstddef>
#include <list>
#include <memory>

// The owner of every behaviour, in creation order. It starts with the built-in
// inputs: cameras 1 to 3, then the general warnings, spreader analogs, spreader
// digitals, spreader features, spreader feedbacks and spreader warnings, each kind in
// the key order of its table. Their outputs that live in the data store must exist
// (a missing one throws CoreData::Factory::InvalidName).
class SystemBehaviorList {
public:
    // The spreader features press the display's keys through keys; a list made without
    // them (tests) drops their keys.
    explicit SystemBehaviorList(KeyEvents keys = KeyEvents());
    SystemBehaviorList(const SystemBehaviorList&) = delete;
    SystemBehaviorList& operator=(const SystemBehaviorList&) = delete;
    virtual ~SystemBehaviorList() = default;

    void Add(std::shared_ptr<SystemBehavior> behavior);

    // Passes the visitor to every behaviour, first to last.
    void Accept(BehaviorVisitor& visitor);

    std::size_t Size() const { return m_Behaviors.size(); }

private:
    std::list<std::shared_ptr<SystemBehavior>> m_Behaviors;
};
