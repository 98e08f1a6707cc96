/*
 * Bridges a list of joystick interlock entries onto a byte-block item through a write-cached
 * handle. Write packs each entry as four bytes in field order, and Read unpacks them. Each change
 * of the bytes is reported through the list's own change handler, with the list decoded anew. The
 * Get specialisation builds this bridge over the named byte-block item.
 */
#include "CoreData/JoystickInfoSerializationDatum.h"

#include "CoreData/WriteCachedDatum.h"

namespace CoreData {

namespace {

constexpr std::size_t EntrySize = 4;

} // namespace

JoystickInfoSerializationDatum::JoystickInfoSerializationDatum(const std::shared_ptr<Datum<ByteBlock>>& handle)
    : byteBlock(WriteCachedDatum<ByteBlock>::Wrap(handle))
{
    byteBlock->changed = [this](Datum<ByteBlock>&, const ByteBlock&) { OnBytesChanged(); };
}

std::vector<JoystickInterlockInfo> JoystickInfoSerializationDatum::Read()
{
    const ByteBlock bytes = byteBlock->Read();
    std::vector<JoystickInterlockInfo> entries;
    entries.reserve(bytes.size() / EntrySize);
    // The bound i + EntrySize <= size drops a partial tail: 10 bytes give entries at offsets 0 and
    // 4, and bytes 8 and 9 are ignored.
    for (std::size_t i = 0; i + EntrySize <= bytes.size(); i += EntrySize) {
        JoystickInterlockInfo entry;
        entry.JoystickNumber = bytes[i];
        entry.ModuleNumber = bytes[i + 1];
        entry.InterlockTime = bytes[i + 2];
        entry.Reserved = bytes[i + 3];
        entries.push_back(entry);
    }
    return entries;
}

void JoystickInfoSerializationDatum::Write(const std::vector<JoystickInterlockInfo>& entries)
{
    ByteBlock bytes;
    bytes.reserve(entries.size() * EntrySize);
    for (const JoystickInterlockInfo& entry : entries)
        bytes.insert(bytes.end(), {entry.JoystickNumber, entry.ModuleNumber, entry.InterlockTime, entry.Reserved});
    byteBlock->Write(bytes);
}

void JoystickInfoSerializationDatum::OnBytesChanged()
{
    if (changed)
        changed(*this, Read());
}

template <>
std::shared_ptr<Datum<std::vector<JoystickInterlockInfo>>> Factory::Get<std::vector<JoystickInterlockInfo>>(
    const std::string& name)
{
    return std::make_shared<JoystickInfoSerializationDatum>(GetByteBlockDatum(name));
}

} // namespace CoreData
