#pragma once

#include <functional>

// An adjustable time in seconds with a hook that hears every new setting.
class TimedBehavior {
public:
    TimedBehavior() = default;
    virtual ~TimedBehavior() = default;

    // Stores the time and then calls the hook with it, also when it is unchanged.
    virtual void SetTime(int seconds);
    virtual int GetTime() const;

    std::function<void(int)> changed;

private:
    int m_Time = 0;
};
