#pragma once

#include "CoreData/ITimer.h"
#include "CoreData/LocalDatum.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

// Declares "CommStateValid" and sets it true once the network has been free of LSS
// activity ("LSSActive") for ten seconds. It is never written false here.
class CommStateValidator {
public:
    static const int SettleMilliseconds = 10000;

    CommStateValidator();
    CommStateValidator(const CommStateValidator&) = delete;
    CommStateValidator& operator=(const CommStateValidator&) = delete;

private:
    void Update();
    void OnSettled();

    std::shared_ptr<CoreData::LocalDatum<bool>> m_LssActive;
    std::shared_ptr<CoreData::WriteCachedDatum<bool>> m_StateValid;
    std::shared_ptr<CoreData::ITimer> m_SettleTimer;
};
