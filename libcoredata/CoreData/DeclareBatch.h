#pragma once

#include "CoreData/Factory.h"

namespace CoreData {

// Declares many items at the speed of the data store rather than of one round
// trip each: the factory's declares and first gets inside the batch go out
// without waiting, and Finish collects their replies.
//
//   CoreData::DeclareBatch batch(*CoreData::Factory::latest());
//   for (...) factory->Declare<int>(name, value);
//   batch.Finish();   // throws the first failure
//
// A batch left without Finish (an exception on the way) still waits for the
// replies of what it sent, so every declare sent has reached the data store.
class DeclareBatch {
public:
    explicit DeclareBatch(Factory& factory) : factory(factory) { factory.BeginBatch(); }
    ~DeclareBatch()
    {
        if (open) {
            try {
                factory.EndBatch();
            } catch (...) {
                // The failure that ended the batch early is the one that counts.
            }
        }
    }
    DeclareBatch(const DeclareBatch&) = delete;
    DeclareBatch& operator=(const DeclareBatch&) = delete;

    void Finish()
    {
        open = false;
        factory.EndBatch();
    }

private:
    Factory& factory;
    bool open = true;
};

} // namespace CoreData
