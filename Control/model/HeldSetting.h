#pragma once

#include "Control/model/SettingRange.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

// Stands in front of a set point or calibration item (int or double) held within a
// range (SettingRange): reads and change notifications give the value held within the
// range, and a value out of range is logged (once per item and value) when the wrapper
// is made and when the item changes. Writes go to the item unchanged. The wrapper takes
// the item's handler over for as long as it lives.
template <typename T>
class HeldSetting final : public CoreData::Datum<T> {
    static_assert(std::is_same_v<T, int> || std::is_same_v<T, double>, "a set point or calibration is int or double");

public:
    HeldSetting(const std::string& name, std::shared_ptr<CoreData::Datum<T>> item, HeldRange::Limits limits)
        : m_Item(std::move(item)), m_Range(SettingRange::For(name, limits))
    {
        m_Range->Check(m_Item->Read());
        m_Item->changed = [this](CoreData::Datum<T>&, const T& value) {
            m_Range->Check(value);
            if (this->changed)
                this->changed(*this, m_Range->Held(value));
        };
    }
    ~HeldSetting() override { m_Item->changed = nullptr; }

    T Read() override { return m_Range->Held(m_Item->Read()); }
    void Write(const T& value) override { m_Item->Write(value); }

private:
    std::shared_ptr<CoreData::Datum<T>> m_Item;
    std::shared_ptr<HeldRange> m_Range;
};
