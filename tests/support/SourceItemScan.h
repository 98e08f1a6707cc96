#pragma once

#include "persistence/ExternalItemCatalogue.h"

#include <string>
#include <vector>

namespace coredata::test {

// Finds the data items that C++ sources get and declare by a name written in the
// source, to hold them against the item catalogue.
//
// Get forms recognised, the name being the whole first argument:
//   <handle>->Get<T>(name)  and  <factory>.Get<T>(name)
//   Get<Word>Datum(name)                       (the factory's typed slots)
//   WriteCachedDatum<T>::Get(name)
// Declare forms recognised:
//   <factory>->Declare<T>(name, ...)  and  .Declare<T>(name, ...)
//   Declare<Word>Datum(name, ...)
//   WriteCachedDatum<T>::Declare(name, ...)
//   any other call of a function whose name starts with "Declare" (type unknown)
// A name is a string literal, or an identifier that the same file sets to one
// literal ("const char* const Item = "Name";", "Item[] = ...", "Item{"Name"}").
// Names built at run time ("Prefix" + number), names passed through a parameter
// or a constant of another file, and gets through other helpers (conditions,
// enumerations, pairing tables) are not seen; the start-up process test covers
// those. Comments are skipped.
class SourceItemScan {
public:
    struct Use {
        std::string name;
        std::string type; // the store's type tag; "" when the source does not tell
        std::string cppType; // as written, for the report
        std::string file;
        long line = 0;
        std::string place; // "file:line"
    };

    // Scans every .cpp and .h file below each folder of the root that exists;
    // places are given relative to the root.
    void AddTree(const std::string& root, const std::vector<std::string>& folders);
    void AddText(const std::string& text, const std::string& file);

    const std::vector<Use>& Gets() const { return gets; }
    const std::vector<Use>& Declares() const { return declares; }

    // One "file:line: what" per fault:
    //  - a get of a name neither declared by the sources nor in the catalogue;
    //  - a get or declare under another type than the catalogue's or a declare's;
    //  - one name got with two types;
    //  - a status item of the catalogue declared by the sources (the start-up
    //    declares it first, so the other default would never hold);
    //  - a get or declare of a value type the scan does not know.
    std::vector<std::string> Check(const CoreData::Persistence::ExternalItemCatalogue& catalogue) const;

    // The word of a type tag's factory slots and bus interfaces ("int32": "Int32").
    static std::string WordOf(const std::string& typeTag);

private:
    std::vector<Use> gets;
    std::vector<Use> declares;
};

} // namespace coredata::test
