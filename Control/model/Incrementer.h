#pragma once

// An accumulator that integrates one quantity between a start and a stop. The
// total only grows, except by Reset; a start does not clear it. Each derived class
// adds Get, which returns the total in its own type.
class Incrementer {
public:
    virtual ~Incrementer() = default;

    // Starts counting from now; nothing when already running.
    virtual void Start() = 0;
    // Books what came since the last update, then stops.
    virtual void Stop() = 0;
    // Books what came since the last update while running.
    virtual void Update() = 0;
    // Total to zero and counting on from now; the running flag stays.
    virtual void Reset() = 0;

    void SetRunning(bool run)
    {
        if (run)
            Start();
        else
            Stop();
    }
};
