#pragma once

#include "persistence/ExternalItemCatalogue.h"

#include <string>
#include <vector>

// The items the control program gets that no part of the system declares, as
// listed in app/ExternalItems.tsv; the file is compiled into the program.
class ExternalItems {
public:
    // The catalogue, read from the compiled-in file on first use.
    static const CoreData::Persistence::ExternalItemCatalogue& Catalogue();

    // Stands in for the programs outside the system that write the status items:
    // declares each with its default through the latest factory. An item that one
    // of them declared first keeps its value.
    static void DeclareStatusItems();

    // Declares the named items of the catalogue with their defaults through the
    // latest factory, for objects that must start whatever the store holds.
    static void Declare(const std::vector<std::string>& names);
};
