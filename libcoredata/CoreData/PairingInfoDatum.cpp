/*
 * Keeps a table from 32-bit keys to one-byte values in a byte-block item, either local or from the
 * store, and caches the decoded table. The block is a version byte followed by five-byte records,
 * each a big-endian key and its value. Every change of the block is decoded, and the change
 * handler fires only when the result differs from the cache. Read returns the cache, and Write
 * skips tables equal to it.
 */
#include "CoreData/PairingInfoDatum.h"

#include "CoreData/WriteCachedDatum.h"
#include "kit/Log.h"

namespace {

constexpr unsigned char Version = 1;
constexpr std::size_t RecordSize = 5;

std::shared_ptr<CoreData::Datum<CoreData::ByteBlock>> MakeHandle(const std::string& name, bool local)
{
    using Cached = CoreData::WriteCachedDatum<CoreData::ByteBlock>;
    if (local)
        return Cached::GetLocal(name);
    return Cached::Get(name);
}

PairingInfoDatum::Table Decode(const CoreData::ByteBlock& bytes)
{
    PairingInfoDatum::Table table;
    // An empty block or a zero version byte reads as an empty table, and no log line is written.
    if (bytes.empty() || bytes[0] == 0)
        return table;
    if (bytes[0] != Version) {
        kit::Log::Notice("PairingInfoDatum - Unsupported Version: %d", static_cast<int>(bytes[0]));
        return table;
    }
    // A later record of a key replaces an earlier one; an incomplete record at
    // the end is left out.
    for (std::size_t i = 1; i + RecordSize <= bytes.size(); i += RecordSize) {
        // Example: bytes 00 00 01 02 followed by 07 give key 258 with value 7.
        const unsigned int key = static_cast<unsigned int>(bytes[i]) << 24 | static_cast<unsigned int>(bytes[i + 1]) << 16 |
                                 static_cast<unsigned int>(bytes[i + 2]) << 8 | static_cast<unsigned int>(bytes[i + 3]);
        table[key] = bytes[i + 4];
    }
    return table;
}

CoreData::ByteBlock Encode(const PairingInfoDatum::Table& table)
{
    CoreData::ByteBlock bytes;
    bytes.reserve(1 + RecordSize * table.size());
    bytes.push_back(Version);
    for (const auto& [key, value] : table)
        bytes.insert(bytes.end(), {static_cast<unsigned char>(key >> 24), static_cast<unsigned char>(key >> 16),
                                   static_cast<unsigned char>(key >> 8), static_cast<unsigned char>(key), value});
    return bytes;
}

} // namespace

PairingInfoDatum::PairingInfoDatum(const std::string& name, bool local) : byteBlock(MakeHandle(name, local))
{
    byteBlock->changed = [this](CoreData::Datum<CoreData::ByteBlock>&, const CoreData::ByteBlock&) { Parse(); };
    Parse();
}

std::shared_ptr<PairingInfoDatum> PairingInfoDatum::Create(const std::string& name)
{
    return std::make_shared<PairingInfoDatum>(name, false);
}

PairingInfoDatum::Table PairingInfoDatum::Read()
{
    return cache;
}

void PairingInfoDatum::Write(const Table& table)
{
    // The cache itself is updated only by Parse, never directly by Write.
    if (table == cache)
        return;
    byteBlock->Write(Encode(table));
}

void PairingInfoDatum::Parse()
{
    Table table = Decode(byteBlock->Read());
    if (table == cache)
        return;
    cache = std::move(table);
    if (changed)
        changed(*this, cache);
}
