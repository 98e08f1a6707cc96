#include "Control/model/OutputList.h"

#include "Control/model/HeldRange.h"

#include "CoreData/WriteCachedDatum.h"

#include <utility>

namespace {

// A duty item in front of another, holding every written duty to 0..100 %.
// Every change the source reports is passed on to this item's own handler.
class HeldDuty final : public CoreData::Datum<int> {
public:
    HeldDuty(const std::string& name, std::shared_ptr<CoreData::Datum<int>> source)
        : m_Cached(dynamic_cast<CoreData::WriteCachedDatum<int>*>(source.get())),
          m_Range(HeldRange::Duty(name)),
          m_Source(std::move(source))
    {
        m_Source->changed = [this](CoreData::Datum<int>& reporter, const int& value) {
            if (changed)
                changed(reporter, value);
        };
    }

    ~HeldDuty() override { m_Source->changed = nullptr; }

    int Read() override { return m_Source->Read(); }
    void Write(const int& duty) override
    {
        const int held = m_Range.Hold(duty);
        // Most samples write every output's duty unchanged: a write-cached source,
        // called as what it is, drops such a write inline.
        if (m_Cached != nullptr)
            m_Cached->Write(held);
        else
            m_Source->Write(held);
    }

private:
    // What a write reads first, beside the item's own head.
    CoreData::WriteCachedDatum<int>* m_Cached; // the source, when it is write-cached
    HeldRange m_Range;
    std::shared_ptr<CoreData::Datum<int>> m_Source;
};

} // namespace

OutputList::DutyItem OutputList::AddDuty(const char* name, DutyItem item)
{
    if (name == nullptr)
        return item;
    DutyItem held = std::make_shared<HeldDuty>(name, std::move(item));
    m_Duties.push_back(Duty{name, held});
    return held;
}

OutputList::ValveItem OutputList::AddValve(const char* name, ValveItem item)
{
    if (name != nullptr)
        m_Valves.push_back(Valve{name, item});
    return item;
}

void OutputList::Add(const OutputList& other)
{
    m_Duties.insert(m_Duties.end(), other.m_Duties.begin(), other.m_Duties.end());
    m_Valves.insert(m_Valves.end(), other.m_Valves.begin(), other.m_Valves.end());
}

void OutputList::AllOff() const
{
    for (const Duty& duty : m_Duties)
        duty.item->Write(0);
    for (const Valve& valve : m_Valves)
        valve.item->Write(false);
}
