#pragma once

#include <string>
#include <vector>

namespace CoreData {

class Factory;

namespace Persistence {

// The catalogue of the data items the programs get but do not declare: one
// tab-separated line per item, after the header line
//
//   name  type  default  kind  commit_delay  category  reader
//
// sorted by name in byte order. `type` is a type tag of the `sysvar` table,
// `default` the item's value in the stored text form of that type (empty for the
// types that are declared but never persisted). A `setting` is a row of the
// store: its commit delay and category are those of the row. A `status` item is
// written by a program outside the system; both columns read "-". `reader` names
// the classes that get the item.
class ExternalItemCatalogue {
public:
    enum class Kind { Setting, Status };

    struct Item {
        std::string name;
        std::string type;
        std::string defaultText;
        Kind kind = Kind::Status;
        int commitDelay = 0; // settings only
        int category = 0;    // settings only
        std::string reader;
        int line = 0; // where the item stands in its text
    };

    static const char* const Header;

    // Reads a catalogue. Throws std::runtime_error listing every fault of the
    // text, one "<origin>:<line>: <fault>" per line.
    static ExternalItemCatalogue Parse(const std::string& text, const std::string& origin);
    static ExternalItemCatalogue Load(const std::string& path);

    const std::vector<Item>& Items() const { return items; }
    // The item of that name, or nullptr.
    const Item* Find(const std::string& name) const;

    // Declares every status item with its default; an item that exists keeps its value.
    void DeclareStatusItems(Factory& factory) const;
    // Declares every item, settings as the store would, with its default.
    void DeclareAll(Factory& factory) const;
    // Declares the named items with their defaults; an item that exists keeps its
    // value. Throws std::invalid_argument for a name the catalogue does not hold.
    void Declare(Factory& factory, const std::vector<std::string>& names) const;

    // Whether the text is a value of the type tag: "" when it is, else why not.
    static std::string CheckText(const std::string& type, const std::string& text);
    // The value of the text in the canonical text form of its type, so that two
    // texts of one value compare equal; "" for the types that are not persisted.
    static std::string CanonicalText(const std::string& type, const std::string& text);

private:
    std::vector<Item> items;
};

} // namespace Persistence
} // namespace CoreData
