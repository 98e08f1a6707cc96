#pragma once

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace coredata::test {

// A row of a table test: its name, which names the test, and what the row is about.
//
//   const NamedCase<Ending> Endings[] = {{"Sigterm", Ending::Sigterm}, ...};
//   INSTANTIATE_TEST_SUITE_P(Endings, Fixture, ::testing::ValuesIn(Endings), CaseName());
template <typename T>
struct NamedCase {
    const char* name;
    T value;
};

template <typename T>
std::ostream& operator<<(std::ostream& out, const NamedCase<T>& row)
{
    return out << row.name;
}

// The test name of a row: the row's name.
struct CaseName {
    template <typename T>
    std::string operator()(const ::testing::TestParamInfo<NamedCase<T>>& info) const
    {
        return info.param.name;
    }
};

} // namespace coredata::test
