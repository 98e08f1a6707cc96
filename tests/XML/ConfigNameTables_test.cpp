/*
 * Checks the configuration name tables against a tab-separated file kept beside the tests, then
 * spot-checks single lookups. ExpectedTables groups the file's rows by their first cell. The first
 * test walks all seven groups: for each row it looks up the key through the code's own finder and
 * compares the answer. It also compares each table's size with the row count, so an entry the code
 * has but the file lacks also fails. The second test pins edge cases: empty and wrong-case names,
 * direction opposites, and usages without stems.
 */
#include "XML/ConfigNameTables.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tables as written down independently of the code, one entry a line.
std::map<std::string, std::vector<std::vector<std::string>>> ExpectedTables()
{
    std::map<std::string, std::vector<std::vector<std::string>>> tables;
    // XML_TEST_DATA_DIR comes from the build; if the file cannot be opened the map stays empty and
    // the count check at the start of the test fails.
    std::ifstream file(std::string(XML_TEST_DATA_DIR) + "/name-tables.tsv");
    std::string line;
    while (std::getline(file, line)) {
        // Blank lines and lines starting with '#' are notes, not rows.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t'))
            fields.push_back(cell);
        // The first cell names the table and is dropped from the stored row, so entry[0] below is
        // the second cell of the line.
        const std::string table = fields.front();
        fields.erase(fields.begin());
        tables[table].push_back(fields);
    }
    return tables;
}

template <std::size_t N>
void ExpectKeywordTable(const std::array<XML::KeywordItem, N>& table, const std::vector<std::vector<std::string>>& expected)
{
    // The size check catches entries the code has but the file lacks; the loop catches the
    // reverse.
    EXPECT_EQ(table.size(), expected.size());
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry[0]);
        const char* item = XML::FindItem(table, entry[0]);
        // An ASSERT inside this void helper ends only the helper, so the remaining tables are
        // still checked.
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(std::string(item), entry[1]);
    }
}

TEST(NameTables, EveryKeyOfEveryTable)
{
    const auto tables = ExpectedTables();
    ASSERT_EQ(tables.size(), 7u);

    for (const auto& entry : tables.at("direction"))
        EXPECT_EQ(DirectionFromName(entry[0]), std::stoi(entry[1])) << entry[0];
    EXPECT_EQ(XML::DirectionNames.size(), tables.at("direction").size());

    std::set<int> usageCodes;
    for (const auto& entry : tables.at("usage")) {
        // Usage rows list the code first and the name second, the other way round from direction
        // rows.
        EXPECT_EQ(OutputUsageFromName(entry[1]), std::stoi(entry[0])) << entry[1];
        usageCodes.insert(std::stoi(entry[0]));
    }
    EXPECT_EQ(XML::OutputUsageNames.size(), tables.at("usage").size());

    std::set<int> withStems;
    for (const auto& entry : tables.at("stem")) {
        SCOPED_TRACE(entry[0]);
        const XML::UsageStems* stems = XML::FindStems(std::stoi(entry[0]));
        ASSERT_NE(stems, nullptr);
        EXPECT_EQ(std::string(stems->output), entry[1]);
        EXPECT_EQ(std::string(stems->chain), entry[2]);
        withStems.insert(std::stoi(entry[0]));
    }
    EXPECT_EQ(XML::OutputStems.size(), tables.at("stem").size());
    // A usage with no stem row must give no stems at all, not some default pair.
    for (int code : usageCodes) {
        if (!withStems.count(code)) {
            EXPECT_EQ(XML::FindStems(code), nullptr) << code;
        }
    }
    EXPECT_EQ(usageCodes.size() - withStems.size(), 3u) << "Joystick, OnOff and Switch have no stems";

    ExpectKeywordTable(XML::J1939StatusItems, tables.at("j1939"));
    ExpectKeywordTable(XML::SpreaderStatusItems, tables.at("status"));
    ExpectKeywordTable(XML::SpreaderStateLocalItems, tables.at("state-local"));
    ExpectKeywordTable(XML::SpreaderStateStoreItems, tables.at("state-store"));
}

TEST(NameTables, Lookups)
{
    EXPECT_EQ(DirectionFromName("forward"), 1);
    // An empty name gives 1, the same as "forward".
    EXPECT_EQ(DirectionFromName(""), 1);
    EXPECT_EQ(DirectionFromName("Up"), 1);
    EXPECT_EQ(DirectionFromName("RightTwist"), 5);

    // Directions pair as 0 and 1, 2 and 3, 4 and 5, while 6 and -1 map to themselves.
    const std::vector<std::pair<int, int>> opposites{{0, 1}, {1, 0}, {2, 3}, {3, 2}, {4, 5}, {5, 4}, {6, 6}, {-1, -1}};
    for (const auto& [direction, opposite] : opposites)
        EXPECT_EQ(OppositeDirection(direction), opposite) << direction;

    EXPECT_EQ(OutputUsageFromName("Dust"), 9);
    // Names must match whole and in case; anything else gives 0, a code the stem lookup below also
    // rejects.
    EXPECT_EQ(OutputUsageFromName("DustControl"), 0);
    EXPECT_EQ(OutputUsageFromName("dust"), 0);
    EXPECT_EQ(OutputUsageFromName("TowAuger"), 19);
    EXPECT_STREQ(XML::FindStems(19)->output, "TP_AugerForward");
    EXPECT_STREQ(XML::FindStems(19)->chain, "TP_Auger");
    for (int code : {0, 10, 11, 17, 23})
        EXPECT_EQ(XML::FindStems(code), nullptr) << code;

    // "SpinnerLeft" is a data-store item: it is only in the second state table.
    EXPECT_EQ(XML::FindItem(XML::SpreaderStateLocalItems, "SpinnerLeft"), nullptr);
    EXPECT_STREQ(XML::FindItem(XML::SpreaderStateStoreItems, "SpinnerLeft"), "DirSpnLeftOutput");
    EXPECT_EQ(XML::FindItem(XML::SpreaderStatusItems, "spreaderon"), nullptr);
}

} // namespace
