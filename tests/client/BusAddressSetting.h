/*
 * Sets COREDATA_BUS_ADDRESS to the given address for as long as the object lives, and on
 * destruction puts back the value found at construction, or removes the variable if there was
 * none. Copying is deleted so that the old value is restored only once.
 */
#pragma once

#include <cstdlib>
#include <string>

namespace coredata::test {

// Points this process's data client at the test bus while it lives.
class BusAddressSetting {
public:
    explicit BusAddressSetting(const std::string& address)
    {
        if (const char* value = std::getenv("COREDATA_BUS_ADDRESS"))
            previous = value, hadPrevious = true;
        setenv("COREDATA_BUS_ADDRESS", address.c_str(), 1);
    }
    ~BusAddressSetting()
    {
        if (hadPrevious)
            setenv("COREDATA_BUS_ADDRESS", previous.c_str(), 1);
        else
            unsetenv("COREDATA_BUS_ADDRESS");
    }
    BusAddressSetting(const BusAddressSetting&) = delete;
    BusAddressSetting& operator=(const BusAddressSetting&) = delete;

private:
    std::string previous;
    bool hadPrevious = false;
};

} // namespace coredata::test
