/*
 * Reads the demo truck list from the source tree into settings, store scripts, a configuration
 * path, files to write and processes to start, expanding ${NAME} references in each word as it is
 * read. SetUpTruckRoot then lays the files, store and configuration out under a root folder.
 * ListedDaemon starts a listed program from inside that root. TakeOption and ParseRecordTotals
 * pull values out of argument lists and printed record text.
 */
#include "support/TruckList.h"

#include "support/Kelvquin.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace coredata::test {

namespace {

std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Trimmed(const std::string& text)
{
    // A text of only blanks and tabs gives an empty string; otherwise the span from the first to
    // the last non-blank is kept.
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

} // namespace

TruckList::TruckList(const Environment& given) : settings_(given)
{
    const std::string path = std::string(COREDATA_SOURCE_DIR) + "/scripts/demo-truck.list";
    std::istringstream list(ReadFile(path));
    // The first word of a line is its kind and the rest of the line is its text; blank lines and
    // lines whose kind starts with '#' are skipped.
    for (std::string line; std::getline(list, line);) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        std::string rest;
        std::getline(in, rest);
        if (kind.empty() || kind[0] == '#')
            continue;
        if (kind == "setenv") {
            std::istringstream setting(rest);
            std::string name;
            setting >> name;
            std::string value;
            std::getline(setting, value);
            // Settings given by the caller are already present, so a setenv line only fills a name
            // they lack. Since values are expanded as they are read, a setting can use only the
            // settings defined before it.
            if (!settings_.count(name))
                settings_[name] = Expand(Trimmed(value));
        } else if (kind == "store") {
            for (const auto& script : SplitWords(rest))
                storeScripts_.push_back(Expand(script));
        } else if (kind == "config") {
            configuration_ = Expand(Trimmed(rest));
        } else if (kind == "file") {
            std::istringstream file(rest);
            std::string name;
            file >> name;
            std::string text;
            std::getline(file, text);
            files_.emplace_back(Expand(name), Expand(Trimmed(text)));
        } else if (kind == "start") {
            auto words = SplitWords(rest);
            // A start line needs two leading words plus at least one program word.
            if (words.size() < 3)
                throw std::runtime_error(path + ": a start line without a program: " + line);
            ListedProcess process{words[0], words[1], {}, {}};
            std::transform(words.begin() + 2, words.end(), std::back_inserter(process.argv),
                           [this](const std::string& word) { return Expand(word); });
            // A last word starting with '>' gives the output path without the '>', e.g. "prog
            // >log" gives "log". It is taken only when a program word remains before it.
            if (process.argv.size() > 1 && process.argv.back().rfind('>', 0) == 0) {
                process.output = process.argv.back().substr(1);
                process.argv.pop_back();
            }
            processes_.push_back(process);
        } else {
            throw std::runtime_error(path + ": unknown line: " + line);
        }
    }
}

std::string TruckList::Expand(const std::string& word) const
{
    // In a word that is a D-Bus address, what is put in is escaped as the address has it.
    const bool address = word.rfind("unix:", 0) == 0;
    const auto put = [address](const std::string& value) {
        if (!address)
            return value;
        std::string escaped;
        for (const unsigned char c : value) {
            // c != 0 is needed because strchr also matches the terminating null of its character
            // set.
            if (std::isalnum(c) || (c != 0 && std::strchr("-_/.\\*", c))) {
                escaped += static_cast<char>(c);
            } else {
                char hex[4];
                // Writes a percent sign and two lower-case hex digits, e.g. a space becomes %20.
                std::snprintf(hex, sizeof hex, "%%%02x", c);
                escaped += hex;
            }
        }
        return escaped;
    };
    std::string out;
    std::string::size_type at = 0;
    for (;;) {
        const auto open = word.find("${", at);
        // An unclosed "${" ends the scan and the rest is copied as written, so "a${B" stays
        // "a${B".
        const auto close = open == std::string::npos ? open : word.find('}', open);
        if (close == std::string::npos)
            return out + word.substr(at);
        out += word.substr(at, open - at);
        const std::string name = word.substr(open + 2, close - open - 2);
        // SOURCE and BUILD come from build-time paths before the settings are consulted; a name
        // found nowhere expands to nothing.
        if (name == "SOURCE")
            out += put(COREDATA_SOURCE_DIR);
        else if (name == "BUILD")
            out += put(COREDATA_BINARY_DIR);
        else if (const auto setting = settings_.find(name); setting != settings_.end())
            out += put(setting->second);
        at = close + 1;
    }
}

std::string TakeOption(std::vector<std::string>& argv, const std::string& option)
{
    const auto found = std::find(argv.begin(), argv.end(), option);
    // Returns empty when the option is absent or is the last word. Otherwise it removes the option
    // and its value, e.g. {"-c","x","y"} with "-c" gives "x" and leaves {"y"}.
    if (found == argv.end() || found + 1 == argv.end())
        return {};
    std::string value = *(found + 1);
    argv.erase(found, found + 2);
    return value;
}

void SetUpTruckRoot(const TruckList& list, const std::string& root, const std::string& configuration)
{
    for (const auto& [path, text] : list.Files()) {
        std::filesystem::create_directories(std::filesystem::path(root + "/" + path).parent_path());
        // Each file's text is written with a trailing newline.
        WriteFile(root + "/" + path, text + "\n");
    }
    MakeStore(root, list.StoreScripts());
    // An empty configuration argument falls back to the list's config path; either is read
    // relative to the source folder.
    WriteFile(root + "/8350/etc/8350_Config.xml",
              ReadFile(std::string(COREDATA_SOURCE_DIR) + "/" +
                       (configuration.empty() ? list.Configuration() : configuration)));
    // at() throws when neither the caller nor the list set COREDATA_CAN_SIM_DIR.
    std::filesystem::create_directories(list.Settings().at("COREDATA_CAN_SIM_DIR"));
}

ListedDaemon::ListedDaemon(const std::string& root, std::vector<std::string> argv, const Environment& env,
                           const std::string& name)
{
    // The shell receives root as $0, changes into it and execs the listed program with its
    // arguments, so the program runs with root as its working folder.
    argv.insert(argv.begin(), {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", root});
    Start(argv, env, name);
}

// ([ints], [distance, then the totals' doubles], [times]).
std::optional<RecordTotals> ParseRecordTotals(const std::string& text)
{
    std::vector<double> d;
    std::istringstream in(text.substr(text.find("], [") + 4));
    // Numbers are read from just after the first "], [", skipping the two-character ", " separator
    // after each one, until 26 are held. Fewer than 26 numbers give nullopt.
    for (double value; in >> value && d.size() < 26; in.ignore(2))
        d.push_back(value);
    if (d.size() < 26)
        return std::nullopt;
    return RecordTotals{d[0], d[3] + d[6] + d[19] + d[23], d[7] + d[25]};
}

} // namespace coredata::test
