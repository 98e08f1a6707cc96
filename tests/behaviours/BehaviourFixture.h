#pragma once

#include "app/UInputKeyboard.h"
#include "CAN/KeyEvents.h"
#include "CoreData/Datum.h"
#include "CoreData/LocalFactory.h"
#include "support/LocalTestFactory.h"
#include "support/LogCapture.h"
#include "support/RecordingKeySink.h"
#include "support/VirtualClock.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace coredata::test {

// The behaviours' world in one process: the in-process store (echo as asked) seeded
// with the items the program's store holds, a virtual clock, the display's keyboard
// recording its events, and the log.
class BehaviourFixture : public ::testing::Test {
protected:
    explicit BehaviourFixture(LocalTestFactory::Echo echo = LocalTestFactory::Echo::Off) : m_Factory(echo)
    {
        CoreData::LocalFactory::ResetAll();
        m_Factory.SeedExternalItems();
        m_Factory.Declare<bool>("FatalSystemError", false);
    }

    // A new handle of the in-process item, or of the store's item with local false.
    // An in-process item lives while a handle of it does: the fixture keeps one of each
    // it touched, as the module that writes an input would.
    template <typename T>
    std::shared_ptr<CoreData::Datum<T>> Item(const std::string& name, bool local = false)
    {
        if (!local)
            return m_Factory.Get<T>(name);
        m_Held.push_back(CoreData::LocalFactory::GetDatum<T>(name, false));
        return CoreData::LocalFactory::GetDatum<T>(name, false);
    }

    template <typename T>
    T Read(const std::string& name, bool local = false)
    {
        return Item<T>(name, local)->Read();
    }

    template <typename T>
    void Write(const std::string& name, const T& value, bool local = false)
    {
        Item<T>(name, local)->Write(value);
    }

    bool FatalReported() { return Read<bool>("FatalSystemError"); }

    LocalTestFactory m_Factory;
    VirtualClock m_Clock;
    LogCapture m_Log;
    std::shared_ptr<RecordingKeySink> m_Keys = std::make_shared<RecordingKeySink>();
    std::shared_ptr<UInputKeyboard> m_Keyboard = std::make_shared<UInputKeyboard>(m_Keys);
    // What the behaviours made here press the keyboard's keys through.
    KeyEvents m_DisplayKeys = UInputKeyboard::Keys(m_Keyboard);
    std::vector<std::shared_ptr<void>> m_Held;
};

// Counts the notifications a handle of its own receives.
template <typename T>
class NotificationCounter {
public:
    explicit NotificationCounter(std::shared_ptr<CoreData::Datum<T>> handle) : m_Handle(std::move(handle))
    {
        m_Handle->changed = [this](CoreData::Datum<T>&, const T& value) { values.push_back(value); };
    }
    ~NotificationCounter() { m_Handle->changed = nullptr; }
    NotificationCounter(const NotificationCounter&) = delete;
    NotificationCounter& operator=(const NotificationCounter&) = delete;

    std::vector<T> values;

private:
    std::shared_ptr<CoreData::Datum<T>> m_Handle;
};

} // namespace coredata::test
