#include "CoreData/DBus/LoopWatch.h"

#include "CoreData/DBus/MainLoop.h"

#include <poll.h>
#include <unistd.h>
#include <utility>

namespace CoreData::DBus {

class LoopWatch::Entry : public ::DBus::DefaultWatch {
public:
    Entry(::DBus::DefaultMainLoop& loop, int descriptor, bool closeDescriptor, std::function<void()> callback, LoopWatch* owner)
        : DefaultWatch(descriptor, POLLIN, &loop), loop(loop), closeDescriptor(closeDescriptor),
          onReady(std::move(callback)), owner(owner), mainLoop(dynamic_cast<MainLoop*>(&loop))
    {
        this->ready = new Slot;
    }

    ~Entry() override
    {
        if (owner)
            owner->entry_ = nullptr;
        if (closeDescriptor)
            close(descriptor());
    }

    ::DBus::DefaultMainLoop& loop;
    bool closeDescriptor;
    // The callback lives here, not in the owner, so that it may destroy its owner.
    std::function<void()> onReady;
    LoopWatch* owner;
    MainLoop* mainLoop; // null in another kind of loop

private:
    struct Slot : ::DBus::Callback_Base<void, ::DBus::DefaultWatch&> {
        void call(::DBus::DefaultWatch& watch) const override
        {
            auto& entry = static_cast<Entry&>(watch);
            if (entry.mainLoop)
                entry.mainLoop->Woken();
            if (entry.owner && entry.enabled())
                entry.onReady();
        }
    };
};

LoopWatch::LoopWatch(::DBus::DefaultMainLoop& loop, int descriptor, bool closeDescriptor, std::function<void()> ready)
    : entry_(new Entry(loop, descriptor, closeDescriptor, std::move(ready), this))
{
}

LoopWatch::~LoopWatch()
{
    if (!entry_)
        return;
    Entry* entry = entry_;
    entry->owner = nullptr;
    entry->enabled(false);
    if (auto* mainLoop = dynamic_cast<MainLoop*>(&entry->loop)) {
        mainLoop->Discard(entry);
    } else if (entry->closeDescriptor) {
        // Another kind of loop cannot tell when it is safe to free its objects:
        // the entry stays registered and disabled, only the descriptor goes.
        close(entry->descriptor());
        entry->closeDescriptor = false;
    }
}

void LoopWatch::SetEnabled(bool on)
{
    if (entry_)
        entry_->enabled(on);
}

bool LoopWatch::IsEnabled() const
{
    return entry_ && entry_->enabled();
}

int LoopWatch::Descriptor() const
{
    return entry_ ? entry_->descriptor() : -1;
}

} // namespace CoreData::DBus
