#pragma once

namespace CoreData {

// The template argument of the data-store factory; it holds nothing.
struct FactoryCache {};

} // namespace CoreData
