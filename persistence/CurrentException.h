#pragma once

#include <exception>
#include <string>

namespace CoreData {
namespace Persistence {

// The message of the exception being handled; call only inside a catch block.
inline std::string DescribeCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception not derived from std::exception";
    }
}

} // namespace Persistence
} // namespace CoreData
