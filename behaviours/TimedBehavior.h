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

    // A time in seconds as a timer interval: multiplied without overflow and held to
    // the range of an interval (0 to INT_MAX milliseconds), whatever the display wrote.
    static int Milliseconds(int seconds);

private:
    int m_Time = 0;
};
