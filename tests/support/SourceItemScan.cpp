/*
 * Finds calls that get or declare data items by name in C++ source text and checks them against
 * each other and against an item catalogue. AddTree reads the .cpp and .h files in sorted order,
 * and AddText blanks their comments. It resolves names given through constants and runs the
 * patterns in order. Each recognised call becomes a Use in gets or declares, with its type tag
 * where one can be found, and its file and line. Check then turns every inconsistency into a line
 * of text.
 */
#include "support/SourceItemScan.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace coredata::test {

namespace {

using Catalogue = CoreData::Persistence::ExternalItemCatalogue;

// The value types as a source spells them (namespaces and blanks left out), with
// their type tags in the store.
const std::map<std::string, std::string> TypeTags = {
    {"bool", "bool"},
    {"ByteBlock", "byte_block"},
    {"DataLoggingSystemState", "data_logging_system_state"},
    {"double", "double"},
    {"FileCommand", "file_command"},
    {"GenerateReportCommand", "generate_report_command"},
    {"int", "int32"},
    {"LinearAnalogSensorInfoList", "linear_analog_sensors"},
    {"MaterialMap", "material_map"},
    {"ProportionalOutputMap", "prop_output_map"},
    {"RegisteredDeviceList", "registered_devices"},
    {"string", "string"},
    {"StringIntMap", "string_int_map"},
    {"Timestamped<int>", "timestamp"},
    {"Timestamped<unsignedshort>", "timestamp_us"},
    // Stored as a byte block by its own get.
    {"vector<JoystickInterlockInfo>", "byte_block"},
};

// The words of the factory's typed slots, with their type tags.
const std::map<std::string, std::string> WordTags = {
    {"Bool", "bool"},
    {"ByteBlock", "byte_block"},
    {"DataLoggingSystemState", "data_logging_system_state"},
    {"Double", "double"},
    {"FileCommand", "file_command"},
    {"GenerateReportCommand", "generate_report_command"},
    {"Int32", "int32"},
    {"LinearAnalogSensorInfoList", "linear_analog_sensors"},
    {"MaterialMap", "material_map"},
    {"ProportionalOutputMap", "prop_output_map"},
    {"RegisteredDeviceList", "registered_devices"},
    {"String", "string"},
    {"StringIntMap", "string_int_map"},
    {"TimestampedInt32", "timestamp"},
    {"TimestampedUnsignedShort", "timestamp_us"},
};

// The alternatives are the same fifteen words as the keys of WordTags.
const std::string Words = "(Bool|ByteBlock|DataLoggingSystemState|Double|FileCommand|GenerateReportCommand|Int32|"
                          "LinearAnalogSensorInfoList|MaterialMap|ProportionalOutputMap|RegisteredDeviceList|"
                          "StringIntMap|String|TimestampedInt32|TimestampedUnsignedShort)";
// A template argument with at most one nested argument list.
const std::string TypeArgument = R"(((?:[^<>();{}]|<[^<>();{}]*>)+))";
// The whole first argument: a name literal or an identifier.
const std::string Argument = R"re(\s*(?:"([A-Za-z0-9_]+)"|([A-Za-z_]\w*))\s*[,)])re";

// TemplateType takes the type from the template argument, Word from the word inside the function
// name, and Other has none.
enum class Form { TemplateType, Word, Other };

struct Pattern {
    boost::regex regex;
    Form form;
    bool get;
};

const std::vector<Pattern>& Patterns()
{
    // Built once on first use. A call is claimed by the first pattern that matches its name
    // position, so the order here decides which form a call is read as.
    static const std::vector<Pattern> patterns = {
        {boost::regex(R"((?:->|\.)\s*Get\s*<)" + TypeArgument + R"(>\s*\()" + Argument), Form::TemplateType, true},
        {boost::regex(R"(\bWriteCachedDatum\s*<)" + TypeArgument + R"(>\s*::\s*Get\s*\()" + Argument), Form::TemplateType, true},
        {boost::regex(R"(\bGet)" + Words + R"(Datum\s*\()" + Argument), Form::Word, true},
        {boost::regex(R"((?:->|\.)\s*Declare\s*<)" + TypeArgument + R"(>\s*\()" + Argument), Form::TemplateType, false},
        {boost::regex(R"(\bWriteCachedDatum\s*<)" + TypeArgument + R"(>\s*::\s*Declare\s*\()" + Argument), Form::TemplateType, false},
        {boost::regex(R"(\bDeclare)" + Words + R"(Datum\s*\()" + Argument), Form::Word, false},
        // Last, so that the typed forms above take their places first.
        {boost::regex(R"(\bDeclare\w*\s*\()" + Argument), Form::Other, false},
    };
    return patterns;
}

// The text with every comment turned into blanks; line breaks, string and
// character literals stay where they are.
std::string WithoutComments(const std::string& text)
{
    // Comments become blanks, so positions and line breaks stay, and line numbers counted in the
    // result match the original file.
    std::string out = text;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto blank = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && k < n; ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    while (i < n) {
        const char c = text[i];
        if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            const std::size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? n : end);
            i = end == std::string::npos ? n : end;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < n && text[i + 1] == '"' && (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            const std::size_t open = text.find('(', i + 2);
            if (open == std::string::npos)
                return out;
            const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const std::size_t end = text.find(close, open);
            i = end == std::string::npos ? n : end + close.size();
        } else if (c == '"' || c == '\'') {
            // Escapes are skipped two characters at a time, and an unterminated literal stops at
            // the line's end.
            ++i;
            while (i < n && text[i] != c && text[i] != '\n')
                i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            ++i;
        }
    }
    return out;
}

std::string Normalised(std::string type)
{
    // Blanks are removed first, so "unsigned short" becomes "unsignedshort", as the TypeTags key
    // spells it.
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    // The prefix with leading "::" is removed before the shorter one. For example, "std::vector<
    // ::CoreData::JoystickInterlockInfo >" becomes "vector<JoystickInterlockInfo>".
    for (const std::string prefix : {"::CoreData::", "CoreData::", "::std::", "std::"})
        for (std::size_t at; (at = type.find(prefix)) != std::string::npos;)
            type.erase(at, prefix.size());
    return type;
}

// The identifiers that the text sets to exactly one name literal.
std::map<std::string, std::string> NameConstants(const std::string& text)
{
    // Matches forms such as `kName = "Speed";`, `const char kName[] = "Speed";` and
    // `kName{"Speed"}`. An identifier seen with two different literals in the same text is
    // ambiguous and left out.
    static const boost::regex definition(R"re(\b([A-Za-z_]\w*)\s*(?:\[\s*\])?\s*(?:=\s*|\{\s*)"([A-Za-z0-9_]+)"\s*[;}])re");
    std::map<std::string, std::set<std::string>> seen;
    for (boost::sregex_iterator it(text.begin(), text.end(), definition), end; it != end; ++it)
        seen[(*it)[1]].insert((*it)[2]);
    std::map<std::string, std::string> constants;
    for (const auto& [identifier, names] : seen)
        if (names.size() == 1)
            constants[identifier] = *names.begin();
    return constants;
}

std::string Describe(const SourceItemScan::Use& use)
{
    return use.type.empty() ? "(type not told)" : use.type;
}

} // namespace

void SourceItemScan::AddTree(const std::string& root, const std::vector<std::string>& folders)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (const auto& folder : folders) {
        const fs::path top = fs::path(root) / folder;
        // A folder that does not exist is skipped.
        if (!fs::is_directory(top))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(top)) {
            const auto extension = entry.path().extension();
            if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
                files.push_back(entry.path());
        }
    }
    // Sorting gives the same order of files, and so of uses, on every run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Files are named relative to root in places and messages.
        AddText(text.str(), fs::relative(file, root).string());
    }
}

void SourceItemScan::AddText(const std::string& original, const std::string& file)
{
    // Constants are found in the blanked text, so a definition inside a comment does not count.
    const std::string text = WithoutComments(original);
    const auto constants = NameConstants(text);
    // Positions are keyed by the name token. When a later pattern matches the same call, for
    // example the Other pattern on a DeclareInt32Datum call the Word pattern already took, it
    // finds the position taken and skips it.
    std::set<std::ptrdiff_t> taken; // where a recognised call's name stands
    for (const auto& pattern : Patterns()) {
        for (boost::sregex_iterator it(text.begin(), text.end(), pattern.regex), end; it != end; ++it) {
            const boost::smatch& m = *it;
            const std::size_t last = m.size() - 1; // the identifier; the literal is just before
            std::string name = m[last - 1].matched ? m[last - 1].str() : std::string();
            // With no literal, the identifier must be a known name constant of this text;
            // otherwise the call is skipped, since its name cannot be known.
            if (name.empty()) {
                auto constant = constants.find(m[last].str());
                if (constant == constants.end())
                    continue;
                name = constant->second;
            }
            const std::ptrdiff_t at = m.position(m[last - 1].matched ? last - 1 : last);
            if (!taken.insert(at).second)
                continue;

            Use use;
            use.name = name;
            if (pattern.form == Form::TemplateType) {
                use.cppType = m[1].str();
                // A C++ type missing from TypeTags leaves type empty but cppType set, which Check
                // reports as an unknown value type.
                auto tag = TypeTags.find(Normalised(use.cppType));
                if (tag != TypeTags.end())
                    use.type = tag->second;
            } else if (pattern.form == Form::Word) {
                use.cppType = m[1].str();
                // at() always finds the word here, since the regex admits only words that WordTags
                // has. The Other form sets neither type, so it is never reported as unknown.
                use.type = WordTags.at(use.cppType);
            }
            use.file = file;
            // Lines are 1-based, counted as the newlines before the name.
            use.line = 1 + std::count(text.begin(), text.begin() + at, '\n');
            use.place = file + ":" + std::to_string(use.line);
            (pattern.get ? gets : declares).push_back(use);
        }
    }
    // The sort covers everything added so far, so the uses are ordered by file and line across all
    // texts. Uses on one line keep the order of the patterns.
    auto byPlace = [](const Use& a, const Use& b) { return std::tie(a.file, a.line) < std::tie(b.file, b.line); };
    std::stable_sort(gets.begin(), gets.end(), byPlace);
    std::stable_sort(declares.begin(), declares.end(), byPlace);
}

std::string SourceItemScan::WordOf(const std::string& typeTag)
{
    // WordTags has no two words with the same tag, so at most one word matches; an unknown tag
    // throws.
    for (const auto& [word, tag] : WordTags)
        if (tag == typeTag)
            return word;
    throw std::invalid_argument("no type tag " + typeTag);
}

std::vector<std::string> SourceItemScan::Check(const Catalogue& catalogue) const
{
    std::vector<std::string> faults;
    // A multimap, since one name may be declared in several places.
    std::multimap<std::string, const Use*> declared;
    for (const auto& d : declares)
        declared.emplace(d.name, &d);

    auto unknownType = [&](const Use& use) {
        if (!use.cppType.empty() && use.type.empty())
            faults.push_back(use.place + ": " + use.name + " is used as " + use.cppType +
                             ", a value type this scan does not know");
    };

    std::map<std::string, const Use*> firstGet;
    for (const auto& g : gets) {
        unknownType(g);
        const Catalogue::Item* item = catalogue.Find(g.name);
        const auto range = declared.equal_range(g.name);
        // A get is reported when the catalogue lacks the name and no program declares it.
        if (!item && range.first == range.second)
            faults.push_back(g.place + ": " + g.name + " is got as " + Describe(g) +
                             " but neither declared by the programs nor in the item catalogue");
        if (item && !g.type.empty() && item->type != g.type)
            faults.push_back(g.place + ": " + g.name + " is got as " + g.type + " but the item catalogue has it as " + item->type);
        // Each declaration is compared with the get; a side with no type takes no part.
        for (auto d = range.first; d != range.second; ++d)
            if (!g.type.empty() && !d->second->type.empty() && d->second->type != g.type)
                faults.push_back(g.place + ": " + g.name + " is got as " + g.type + " but declared as " + d->second->type +
                                 " at " + d->second->place);
        if (g.type.empty())
            continue;
        // Gets are in place order, so the first typed get of a name is the earliest. Every later
        // typed get of another type is reported against it. For example, X got as int32 at a.cpp:3
        // and as double at b.cpp:9 is reported at b.cpp:9.
        auto [first, fresh] = firstGet.emplace(g.name, &g);
        if (!fresh && first->second->type != g.type)
            faults.push_back(g.place + ": " + g.name + " is got as " + g.type + " here and as " + first->second->type +
                             " at " + first->second->place);
    }

    for (const auto& d : declares) {
        unknownType(d);
        const Catalogue::Item* item = catalogue.Find(d.name);
        if (!item)
            continue;
        // A status item that the programs declare is reported whatever its type; other items only
        // when the types differ.
        if (item->kind == Catalogue::Kind::Status)
            faults.push_back(d.place + ": " + d.name +
                             " is a status item of the item catalogue, but the programs declare it: the start-up "
                             "declares it first with the catalogue's default");
        else if (!d.type.empty() && d.type != item->type)
            faults.push_back(d.place + ": " + d.name + " is declared as " + d.type + " but the item catalogue has it as " +
                             item->type);
    }
    // An empty list means every get and declaration agreed.
    return faults;
}

} // namespace coredata::test
