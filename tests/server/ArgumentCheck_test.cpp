/*
 * Tests ArgumentCheck, which compares the complete D-Bus types a call expects with the signature
 * it got and names the first place they differ. It also tests DatumRegistry's rule for item names.
 * Fault returns empty text when the call fits. Arguments beyond the expected ones are ignored, but
 * a type that only begins like the expected one does not fit.
 */
#include "server/ArgumentCheck.h"
#include "server/DatumRegistry.h"

#include <gtest/gtest.h>

namespace {

using CoreData::DBus::ArgumentCheck;

struct ShapeCase {
    const char* name;
    std::vector<const char*> expected;
    std::string actual;
    std::string fault;  // "" when the call fits
};

// Lets gtest print a case by its name instead of dumping its fields.
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArgumentShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ArgumentShapes, FaultNamesTheFirstDeparture)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(ArgumentCheck::Fault(c.expected, c.actual), c.fault) << c.name;
}

// Each row's fault is the single message for the first departure found. For example, "(iissb)"
// against "(iisss)" fails at the fifth member, a string where a bool is expected, giving "type
// mismatch". A dictionary "a{si}" is not taken for an array of structures.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentShapes,
    ::testing::Values(
        ShapeCase{"nothing_expected_anything_given", {}, "sai", ""},
        ShapeCase{"exact", {"s", "(aiada(ii))"}, "s(aiada(ii))", ""},
        ShapeCase{"extra_arguments_ignored", {"s", "a(sd)"}, "sa(sd)a(sd)i", ""},
        ShapeCase{"prefix_of_a_longer_type_is_no_match", {"s", "a(sd)"}, "sa(sdi)", "structure has extra members"},
        ShapeCase{"basic_missing", {"i"}, "", "type mismatch"},
        ShapeCase{"basic_other", {"i"}, "u", "type mismatch"},
        ShapeCase{"name_not_a_string", {"s", "i"}, "ii", "type mismatch"},
        ShapeCase{"value_missing_after_name", {"s", "(is)"}, "s", "structure expected"},
        ShapeCase{"structure_given_a_basic", {"s", "(is)"}, "si", "structure expected"},
        ShapeCase{"structure_member_missing", {"(i(ii))"}, "(i)", "structure expected"},
        ShapeCase{"structure_member_other", {"(iissb)"}, "(iisss)", "type mismatch"},
        ShapeCase{"array_missing", {"a(sd)"}, "", "array expected"},
        ShapeCase{"array_given_a_string", {"ay"}, "s", "array expected"},
        ShapeCase{"byte_array_of_ints", {"ay"}, "ai", "byte-array expected"},
        ShapeCase{"byte_array_of_structures", {"ay"}, "a(y)", "byte-array expected"},
        ShapeCase{"array_of_other_elements", {"a(sd)"}, "ai", "structure expected"},
        ShapeCase{"array_element_member_other", {"a(si)"}, "a(sd)", "type mismatch"},
        ShapeCase{"array_inside_structure_not_array", {"(aiada(ii))"}, "(aiia(ii))", "array expected"},
        ShapeCase{"array_inside_array_element", {"a(iiiiisai)"}, "a(iiiiisi)", "array expected"},
        ShapeCase{"dictionary_given_for_array_of_structures", {"a(si)"}, "a{si}", "structure expected"},
        ShapeCase{"variant_given", {"i"}, "v", "type mismatch"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentShapes, CompleteTypeLengths)
{
    const std::string signature = "sa(iiiiisai)a{sv}(i(ii))y";
    std::vector<std::string> parts;
    // CompleteTypeLength gives the length of the one complete type starting at p, and 0 at the
    // end. Stepping by it therefore splits a signature into its arguments with containers kept
    // whole.
    for (std::string::size_type p = 0, n; (n = ArgumentCheck::CompleteTypeLength(signature, p)) != 0; p += n)
        parts.push_back(signature.substr(p, n));
    EXPECT_EQ(parts, (std::vector<std::string>{"s", "a(iiiiisai)", "a{sv}", "(i(ii))", "y"}));
}

TEST(ItemNames, OnlyLettersDigitsAndUnderscores)
{
    // Any non-empty mix of ASCII letters, digits and underscores is valid, even a lone digit or
    // underscore. Empty names, separators, slashes at either end and non-ASCII bytes are refused.
    for (const char* good : {"X", "Config_SpreadRate_kg_km", "TP_1", "_", "9"})
        EXPECT_TRUE(DatumRegistry::IsValidName(good)) << good;
    for (const char* bad : {"", "a-b", "a/b", "/a", "a/", "a.b", "a b", "\xc3\xa9t\xc3\xa9"})
        EXPECT_FALSE(DatumRegistry::IsValidName(bad)) << bad;
}

} // namespace
