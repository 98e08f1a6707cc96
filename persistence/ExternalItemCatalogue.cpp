/*
 * Reads a tab-separated catalogue of data items, checks every field, and declares the items on a
 * Factory with their default values. Parse gathers every fault of the text, each with its origin
 * and line, and throws them once, so a catalogue it returns holds only checked items in strictly
 * increasing name order. The TypeTags table maps each type tag to a declare function and, for
 * stored types, a canonical function. CheckText, CanonicalText and the declare methods all look
 * tags up there. Find's binary search relies on the order Parse enforces.
 */
#include "persistence/ExternalItemCatalogue.h"

#include "persistence/ConcreteDatumRecord.h"
#include "persistence/ValueConverter.h"

#include "CoreData/Factory.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace CoreData {
namespace Persistence {

namespace {

// The typed declare slot of each value type, without taking a handle.
#define EXTERNAL_ITEM_DECLARE_SLOT(Type, Word)                                                     \
    void DeclareSlot(Factory& factory, const std::string& name, const Type& value)                 \
    {                                                                                              \
        factory.Declare##Word##Datum(name, value);                                                 \
    }
// Makes one DeclareSlot overload per value type in the list, so DeclareStored and DeclareFixed
// reach the factory's typed declare call through overload resolution.
COREDATA_STORE_VALUE_TYPES(EXTERNAL_ITEM_DECLARE_SLOT)
#undef EXTERNAL_ITEM_DECLARE_SLOT

template <typename T>
void DeclareStored(Factory& factory, const std::string& name, const std::string& text)
{
    // The default text is converted before anything is declared, so a text that is not a value of
    // T throws here.
    DeclareSlot(factory, name, ValueConverter<T>().FromText(text));
}

// A round trip through T, so two texts of one value come out equal; a text that does not convert
// throws, which CheckText reports as a fault.
template <typename T>
std::string Canonical(const std::string& text)
{
    const ValueConverter<T> converter;
    return converter.ToText(converter.FromText(text));
}

// The text is ignored: a type that is not persisted is always declared with
// DeclareOnlyDefault<T>().
template <typename T>
void DeclareFixed(Factory& factory, const std::string& name, const std::string&)
{
    DeclareSlot(factory, name, DeclareOnlyDefault<T>());
}

// The type tags of the store. A type without a canonical form is declared but
// never persisted: its value text is not read, so a catalogue leaves it empty.
const struct TypeTag {
    const char* tag;
    void (*declare)(Factory&, const std::string& name, const std::string& text);
    // Null for the types that are declared but not stored; CheckText then accepts only an empty
    // text, and CanonicalText returns an empty one.
    std::string (*canonical)(const std::string& text);
} TypeTags[] = {
    {"bool", DeclareStored<bool>, Canonical<bool>},
    {"byte_block", DeclareStored<ByteBlock>, Canonical<ByteBlock>},
    {"data_logging_system_state", DeclareFixed<DataLoggingSystemState>, nullptr},
    {"double", DeclareStored<double>, Canonical<double>},
    {"file_command", DeclareStored<FileCommand>, Canonical<FileCommand>},
    {"generate_report_command", DeclareFixed<GenerateReportCommand>, nullptr},
    {"int32", DeclareStored<int>, Canonical<int>},
    {"linear_analog_sensors", DeclareStored<LinearAnalogSensorInfoList>, Canonical<LinearAnalogSensorInfoList>},
    {"material_map", DeclareStored<MaterialMap>, Canonical<MaterialMap>},
    {"prop_output_map", DeclareStored<ProportionalOutputMap>, Canonical<ProportionalOutputMap>},
    {"registered_devices", DeclareStored<RegisteredDeviceList>, Canonical<RegisteredDeviceList>},
    {"string", DeclareStored<std::string>, Canonical<std::string>},
    {"string_int_map", DeclareStored<StringIntMap>, Canonical<StringIntMap>},
    {"timestamp", DeclareStored<Timestamped<int>>, Canonical<Timestamped<int>>},
    {"timestamp_us", DeclareFixed<Timestamped<unsigned short>>, nullptr},
};

// Linear search by exact tag; nullptr for an unknown tag, which each caller turns into a fault
// message or an exception.
const TypeTag* FindTag(const std::string& type)
{
    for (const auto& entry : TypeTags)
        if (type == entry.tag)
            return &entry;
    return nullptr;
}

// Throws std::runtime_error, naming the item, when its type has no tag.
const TypeTag& TagOf(const ExternalItemCatalogue::Item& item)
{
    const TypeTag* tag = FindTag(item.type);
    if (!tag)
        throw std::runtime_error("external item " + item.name + " has the unknown type " + item.type);
    return *tag;
}

bool IsItemName(const std::string& name)
{
    // An empty name fails; otherwise only ASCII letters, digits and underscores pass, so a byte
    // above 127 fails too.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A whole decimal number, or false.
bool ParseNumber(const std::string& text, int& number)
{
    // std::stoi skips leading spaces and accepts '+', so both are refused below; "used" must cover
    // the whole text. For example "-1" passes, while "+5", " 5", "12s" and a number beyond int
    // fail.
    std::size_t used = 0;
    try {
        number = std::stoi(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size() && !text.empty() && text[0] != '+' && text[0] != ' ';
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Every tab ends a field, so n tabs give n+1 fields: "a\t\tb" gives "a", "" and "b", and a
        // line without a tab gives one field.
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Reads one line into the item; returns the faults found.
std::vector<std::string> ReadItem(const std::string& line, ExternalItemCatalogue::Item& item)
{
    const std::vector<std::string> fields = SplitTabs(line);
    // With the wrong field count no column can be trusted, so the item is left untouched and only
    // this fault is returned.
    if (fields.size() != 7)
        return {"expected 7 tab-separated fields, found " + std::to_string(fields.size())};

    std::vector<std::string> faults;
    item.name = fields[0];
    item.type = fields[1];
    item.defaultText = fields[2];
    item.reader = fields[6];
    if (!IsItemName(item.name))
        faults.push_back("\"" + item.name + "\" is not an item name (letters, digits and underscores)");
    // Covers both an unknown type tag and a default that is not a value of the type.
    const std::string textFault = ExternalItemCatalogue::CheckText(item.type, item.defaultText);
    if (!textFault.empty())
        faults.push_back(item.name + ": " + textFault);
    if (item.reader.empty())
        faults.push_back(item.name + ": the reader is missing");

    if (fields[3] == "setting") {
        item.kind = ExternalItemCatalogue::Kind::Setting;
        // Every delay from -1 upward is accepted; "-2" or "1.5" adds a fault.
        if (!ParseNumber(fields[4], item.commitDelay) || item.commitDelay < -1)
            faults.push_back(item.name + ": the commit delay of a setting is -1, 0 or a number of seconds, not \"" +
                             fields[4] + "\"");
        // For example "5" or "-" adds a fault here.
        if (!ParseNumber(fields[5], item.category) || item.category < 0 || item.category > 4)
            faults.push_back(item.name + ": the category of a setting is 0 to 4, not \"" + fields[5] + "\"");
    } else if (fields[3] == "status") {
        item.kind = ExternalItemCatalogue::Kind::Status;
        // A status item carries neither value, so both columns must be exactly "-"; commitDelay
        // and category keep 0.
        if (fields[4] != "-" || fields[5] != "-")
            faults.push_back(item.name + ": a status item has \"-\" as commit delay and category");
    } else {
        faults.push_back(item.name + ": the kind is setting or status, not \"" + fields[3] + "\"");
    }
    return faults;
}

} // namespace

// Parse compares the first line with this exactly, so an extra column or a trailing carriage
// return fails.
const char* const ExternalItemCatalogue::Header = "name\ttype\tdefault\tkind\tcommit_delay\tcategory\treader";

std::string ExternalItemCatalogue::CheckText(const std::string& type, const std::string& text)
{
    const TypeTag* tag = FindTag(type);
    if (!tag)
        return "\"" + type + "\" is not a type tag of the store";
    if (!tag->canonical)
        return text.empty() ? "" : "a " + type + " item is not stored, so its default stays empty";
    try {
        // Called only to see whether it throws; the canonical text is discarded.
        tag->canonical(text);
    } catch (const std::exception&) {
        return "\"" + text + "\" is not a " + type + " value";
    }
    return "";
}

std::string ExternalItemCatalogue::CanonicalText(const std::string& type, const std::string& text)
{
    const TypeTag* tag = FindTag(type);
    if (!tag)
        throw std::runtime_error("\"" + type + "\" is not a type tag of the store");
    return tag->canonical ? tag->canonical(text) : std::string();
}

ExternalItemCatalogue ExternalItemCatalogue::Parse(const std::string& text, const std::string& origin)
{
    ExternalItemCatalogue catalogue;
    std::vector<std::string> faults;
    // Faults are gathered, not thrown, so one run reports all of them, each as "<origin>:<line>:
    // <fault>".
    auto fault = [&](int line, const std::string& what) { faults.push_back(origin + ":" + std::to_string(line) + ": " + what); };

    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool ended = false; // an empty line was met
    while (std::getline(lines, line)) {
        ++number;
        // The first line is always taken as the header, even when it is wrong, and is never read
        // as an item.
        if (number == 1) {
            if (line != Header)
                fault(number, "the header line is not the catalogue's header");
            continue;
        }
        if (line.empty()) {
            ended = true;
            continue;
        }
        if (ended)
            fault(number - 1, "empty line inside the catalogue");
        ended = false;
        // A line with a carriage return, as in a CRLF file, is skipped, so it is neither added nor
        // compared for order.
        if (line.find('\r') != std::string::npos) {
            fault(number, "carriage return in the line");
            continue;
        }
        Item item;
        item.line = number;
        for (const auto& what : ReadItem(line, item))
            fault(number, what);
        // Checked even for an item with faults, which is still appended, so the next line is
        // compared with it. "a" after "a" is listed twice, and "a" after "b" is out of order.
        if (!catalogue.items.empty() && !(catalogue.items.back().name < item.name))
            fault(number, item.name + (catalogue.items.back().name == item.name ? " is listed twice"
                                                                                : " is out of order: the lines are sorted by name"));
        catalogue.items.push_back(item);
    }
    if (number == 0)
        fault(1, "the catalogue is empty");

    if (!faults.empty()) {
        std::string all;
        for (const auto& f : faults)
            all += (all.empty() ? "" : "\n") + f;
        throw std::runtime_error(all);
    }
    return catalogue;
}

ExternalItemCatalogue ExternalItemCatalogue::Load(const std::string& path)
{
    // Binary, so the bytes reach Parse unchanged and a carriage return is reported there.
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the item catalogue " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return Parse(text.str(), path);
}

const ExternalItemCatalogue::Item* ExternalItemCatalogue::Find(const std::string& name) const
{
    // A binary search, valid because Parse keeps the names strictly increasing.
    auto it = std::lower_bound(items.begin(), items.end(), name, [](const Item& item, const std::string& n) { return item.name < n; });
    return it != items.end() && it->name == name ? &*it : nullptr;
}

void ExternalItemCatalogue::DeclareStatusItems(Factory& factory) const
{
    for (const auto& item : items)
        if (item.kind == Kind::Status)
            TagOf(item).declare(factory, item.name, item.defaultText);
}

void ExternalItemCatalogue::DeclareAll(Factory& factory) const
{
    for (const auto& item : items)
        TagOf(item).declare(factory, item.name, item.defaultText);
}

void ExternalItemCatalogue::Declare(Factory& factory, const std::vector<std::string>& names) const
{
    // Names are handled in turn: an unknown name throws after the names before it have already
    // been declared.
    for (const auto& name : names) {
        const Item* item = Find(name);
        if (!item)
            throw std::invalid_argument("The item catalogue holds no item " + name);
        TagOf(*item).declare(factory, item->name, item->defaultText);
    }
}

} // namespace Persistence
} // namespace CoreData
