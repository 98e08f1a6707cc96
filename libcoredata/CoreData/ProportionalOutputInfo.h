#pragma once

namespace CoreData {

// The settings range of one proportional output.
struct ProportionalOutputInfo {
    unsigned Minimum = 0;
    unsigned Maximum = 0;

    bool operator==(const ProportionalOutputInfo& other) const
    {
        return Minimum == other.Minimum && Maximum == other.Maximum;
    }
    bool operator!=(const ProportionalOutputInfo& other) const { return !(*this == other); }
};

} // namespace CoreData
