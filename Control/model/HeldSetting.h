#pragma once

#include "Control/model/SettingRange.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>
#include <utility>

// Stands in front of a set point or calibration item (int or double) that has a
// SettingRange: reads and change notifications give the value held within the range,
// and a value out of range is logged (once per item and value) when the wrapper is
// made and when the item changes. Writes go to the item unchanged. The wrapper takes
// the item's handler over for as long as it lives.
template <typename T>
class HeldSetting final : public CoreData::Datum<T> {
public:
    HeldSetting(std::shared_ptr<CoreData::Datum<T>> item, std::shared_ptr<SettingRange> range)
        : m_Item(std::move(item)), m_Range(std::move(range))
    {
        m_Range->Check(m_Item->Read());
        m_Item->changed = [this](CoreData::Datum<T>&, const T& value) {
            m_Range->Check(value);
            if (this->changed)
                this->changed(*this, m_Range->Hold(value));
        };
    }
    ~HeldSetting() override { m_Item->changed = nullptr; }

    // The item wrapped when its name has a range; otherwise the item itself.
    static std::shared_ptr<CoreData::Datum<T>> WrapByName(const std::string& name, std::shared_ptr<CoreData::Datum<T>> item)
    {
        auto range = SettingRange::For(name);
        if (!range)
            return item;
        return std::make_shared<HeldSetting<T>>(std::move(item), std::move(range));
    }

    T Read() override { return m_Range->Hold(m_Item->Read()); }
    void Write(const T& value) override { m_Item->Write(value); }

private:
    std::shared_ptr<CoreData::Datum<T>> m_Item;
    std::shared_ptr<SettingRange> m_Range;
};
