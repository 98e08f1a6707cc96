#pragma once

#include "persistence/CommitPolicy.h"

#include "CoreData/ITimer.h"
#include "CoreData/TimerFactory.h"

#include <memory>

namespace CoreData {
namespace Persistence {

// Whether a new value differs from the pending one, as the delayed policy sees it.
template <typename T>
bool SameAsPending(const T& value, const T& pending)
{
    return value == pending;
}

// A time-stamped value is the same whatever its stamp.
template <>
inline bool SameAsPending(const Timestamped<int>& value, const Timestamped<int>& pending)
{
    return value.value == pending.value;
}

// The interval of a delay of whole seconds, limited to what a timer takes.
// Negative delays stay negative: such a timer expires on the next loop pass.
int DelayMilliseconds(int seconds);

// Gathers the changes of one delay into one write: the first change starts the
// one-shot timer, later ones only replace the pending value, and the expiry
// offers the pending value to the record.
template <typename T>
class DelayedCommitPolicy final : public CommitPolicy<T> {
public:
    DelayedCommitPolicy(const std::shared_ptr<DatumRecord>& record, int delaySeconds);
    DelayedCommitPolicy(const DelayedCommitPolicy&) = delete;
    DelayedCommitPolicy& operator=(const DelayedCommitPolicy&) = delete;

    void OnValue(const T& value) override;
    // The timer is switched off only once the record has taken the text; a
    // record that cannot write it keeps it and writes it later by itself.
    void Flush() override;
    int Kind() override { return static_cast<int>(CommitPolicyKind::Delayed); }

private:
    void Expired();

    T pending;
    std::shared_ptr<ITimer> timer;
};

template <typename T>
DelayedCommitPolicy<T>::DelayedCommitPolicy(const std::shared_ptr<DatumRecord>& record, int delaySeconds)
    : CommitPolicy<T>(record), pending(), timer(TimerFactory::Make(DelayMilliseconds(delaySeconds), false))
{
    pending = this->converter->FromText(this->record->GetValueText());
    timer->SetEnabled(false);
    timer->handler = [this](ITimer&) { Expired(); };
}

template <typename T>
void DelayedCommitPolicy<T>::OnValue(const T& value)
{
    if (SameAsPending(value, pending))
        return;
    pending = value;
    if (!timer->IsEnabled())
        timer->SetEnabled(true);
}

template <typename T>
void DelayedCommitPolicy<T>::Flush()
{
    this->record->Commit(this->converter->ToText(pending));
    timer->SetEnabled(false);
}

template <typename T>
void DelayedCommitPolicy<T>::Expired()
{
    // A one-shot timer is off once it has fired; a value that cannot be
    // converted keeps it running, so it is tried again after another delay.
    try {
        Flush();
    } catch (...) {
        timer->SetEnabled(true);
        throw;
    }
}

} // namespace Persistence
} // namespace CoreData
