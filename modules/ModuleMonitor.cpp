/*
 * Implements the monitor's signal pairs. Each Add reads the local value once to declare the
 * published item, and SetEnabled installs or clears the change forwarders on all six lists
 * together. Conversions are plain function pointers chosen per list in the constructor, and the
 * static Publish helpers reuse the same conversion functions outside any list.
 */
#include "modules/ModuleMonitor.h"

#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <cstdint>

namespace {

template <typename T>
T Same(const T& value)
{
    return value;
}

int LowSixteenBits(const int& value)
{
    // Masks the value to 16 bits and reads the result as signed; for example, 70000 gives 4464 and
    // 65535 gives -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned>(value) & 0xFFFFu));
}

int ValueOf(const CoreData::Timestamped<int>& value)
{
    return value.value;
}

// A new handle of the in-process item, joined to the module's own handles of the name.
template <typename T>
std::shared_ptr<CoreData::Datum<T>> LocalItem(const std::string& name)
{
    return CoreData::LocalFactory::GetDatum<T>(name, false);
}

} // namespace

// The two int lists differ only in conversion: m_Int16 truncates to 16 bits, while m_Ints passes
// the value through unchanged.
ModuleMonitor::ModuleMonitor()
    : m_Int16(&LowSixteenBits), m_Bools(&Same<bool>), m_Doubles(&Same<double>), m_TimestampedInts(&ValueOf),
      m_Ints(&Same<int>), m_Strings(&Same<std::string>)
{
}

template <typename Local, typename Published>
void ModuleMonitor::Add(List<Local, Published>& list, const std::shared_ptr<CoreData::Datum<Local>>& local,
                        const std::string& name)
{
    // The published item starts from the converted current local value, so it holds a value before
    // the monitor is first enabled.
    std::shared_ptr<CoreData::Datum<Published>> published =
        CoreData::WriteCachedDatum<Published>::Declare(name, list.convert(local->Read()));
    list.pairs.emplace_back(local, std::move(published));
}

template <typename Local, typename Published>
void ModuleMonitor::Subscribe(List<Local, Published>& list)
{
    // The conversion is copied out so that each forwarder carries it together with its published
    // handle, independent of the list.
    const auto convert = list.convert;
    for (auto& [local, published] : list.pairs) {
        // Writing once here publishes any change made while disabled before forwarding starts.
        published->Write(convert(local->Read()));
        local->changed = [published = published, convert](CoreData::Datum<Local>&, const Local& value) {
            published->Write(convert(value));
        };
    }
}

template <typename Local, typename Published>
void ModuleMonitor::Unsubscribe(List<Local, Published>& list)
{
    // Clearing the handler drops the forwarder and its copy of the published handle; the pair
    // itself stays in the list, ready for the next switch on.
    for (auto& pair : list.pairs)
        pair.first->changed = nullptr;
}

void ModuleMonitor::AddInt16(const std::string& name)
{
    Add(m_Int16, LocalItem<int>(name), name);
}

void ModuleMonitor::AddBool(const std::string& name)
{
    Add(m_Bools, LocalItem<bool>(name), name);
}

void ModuleMonitor::AddDouble(const std::string& name)
{
    Add(m_Doubles, LocalItem<double>(name), name);
}

void ModuleMonitor::AddTimestampedInt(const std::string& name)
{
    Add(m_TimestampedInts, LocalItem<CoreData::Timestamped<int>>(name), name);
}

void ModuleMonitor::AddInt(const std::string& name)
{
    Add(m_Ints, LocalItem<int>(name), name);
}

void ModuleMonitor::AddString(const std::string& name)
{
    Add(m_Strings, LocalItem<std::string>(name), name);
}

void ModuleMonitor::AddBoolDatum(const std::shared_ptr<CoreData::Datum<bool>>& item, const std::string& name)
{
    Add(m_Bools, item, name);
}

void ModuleMonitor::AddIntDatum(const std::shared_ptr<CoreData::Datum<int>>& item, const std::string& name)
{
    Add(m_Ints, item, name);
}

void ModuleMonitor::SetEnabled(bool on)
{
    // A repeated request returns here, so handlers are not reinstalled and values are not
    // published again.
    if (on == m_Enabled)
        return;
    m_Enabled = on;
    // All six lists switch together; no list can be enabled on its own.
    if (on) {
        Subscribe(m_Int16);
        Subscribe(m_Bools);
        Subscribe(m_Doubles);
        Subscribe(m_TimestampedInts);
        Subscribe(m_Ints);
        Subscribe(m_Strings);
    } else {
        Unsubscribe(m_Int16);
        Unsubscribe(m_Bools);
        Unsubscribe(m_Doubles);
        Unsubscribe(m_TimestampedInts);
        Unsubscribe(m_Ints);
        Unsubscribe(m_Strings);
    }
}

void ModuleMonitor::PublishInt16(const std::shared_ptr<CoreData::Datum<int>>& published, int value)
{
    // Applies the same 16-bit truncation as the m_Int16 list, for callers that publish directly.
    published->Write(LowSixteenBits(value));
}

void ModuleMonitor::PublishTimestampedInt(const std::shared_ptr<CoreData::Datum<int>>& published,
                                          const CoreData::Timestamped<int>& value)
{
    // Drops the timestamp, as the m_TimestampedInts list does.
    published->Write(ValueOf(value));
}
