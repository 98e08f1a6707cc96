#pragma once

#include "Control/model/Incrementer.h"
#include "CoreData/TimeFunctions.h"

#include <memory>

// The running time, from a clock. It has no handler: its owner calls Update.
class TimeIncrementer : public Incrementer {
public:
    explicit TimeIncrementer(std::shared_ptr<ITimeProvider> timeProvider);

    void Start() override;
    void Stop() override;
    void Update() override;
    void Reset() override;
    timespec Get() const { return m_Total; }

private:
    timespec m_Snapshot{0, 0};
    std::shared_ptr<ITimeProvider> m_TimeProvider;
    bool m_Running = false;
    timespec m_Total{0, 0};
};
