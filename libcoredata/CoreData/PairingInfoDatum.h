#pragma once

#include "CoreData/ByteBlock.h"
#include "CoreData/Datum.h"

#include <map>
#include <memory>
#include <string>

// The pairing table of one kind of CANopen module, from serial number to module
// number, kept in a byte-block item: the version byte 1, then per entry in
// ascending key order the key's four bytes, most significant first, and the value.
// The decoded table is cached; a change is reported only when the table differs.
class PairingInfoDatum : public CoreData::Datum<std::map<unsigned int, unsigned char>> {
public:
    using Table = std::map<unsigned int, unsigned char>;

    // Over the data-store item of that name, or, when local, over an item private
    // to the process. The cache holds the current table when this returns.
    PairingInfoDatum(const std::string& name, bool local);

    // Over the data-store item of that name.
    static std::shared_ptr<PairingInfoDatum> Create(const std::string& name);

    // The cached table.
    Table Read() override;
    // Writes the table unless it equals the cache; the cache follows through the
    // byte block's change report.
    void Write(const Table& table) override;

    // Decodes the bytes; on a difference from the cache, stores and reports it.
    void Parse();

private:
    std::shared_ptr<CoreData::Datum<CoreData::ByteBlock>> byteBlock;
    Table cache;
};
