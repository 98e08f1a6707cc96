#pragma once

#include "Control/model/Incrementer.h"
#include "CoreData/Datum.h"
#include "CoreData/Timestamped.h"

#include <memory>

// The shared part of the incrementers over a 16-bit module counter: the counter's
// change handler books the counts (modulo 65536) since the last snapshot while
// running, as counts / divisor x factor. A divisor of 0 or less books nothing, but
// the snapshot still moves on. The two items are read at each booking.
class CounterIncrementer : public Incrementer {
public:
    using Counter = std::shared_ptr<CoreData::Datum<CoreData::Timestamped<int>>>;

    ~CounterIncrementer() override;

    void Start() override;
    void Stop() override;
    void Update() override;
    void Reset() override;
    double Get() const { return m_Total; }

protected:
    // Takes the counter's change handler over.
    explicit CounterIncrementer(Counter counter);

    virtual double Divisor() = 0;
    virtual double Factor() = 0;

private:
    unsigned short Count();

    Counter m_Counter;
    unsigned short m_Snapshot = 0;
    bool m_Running = false;
    double m_Total = 0.0;
};
