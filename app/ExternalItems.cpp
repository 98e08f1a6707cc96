/*
 * Parses the compiled-in item list once and declares its items through whichever factory is latest
 * when each call runs.
 */
#include "app/ExternalItems.h"

#include "CoreData/Factory.h"

// Defined in the source generated from app/ExternalItems.tsv.
extern const char* const ExternalItemsText;

const CoreData::Persistence::ExternalItemCatalogue& ExternalItems::Catalogue()
{
    // A function-local static, so the text is parsed on the first call only and every later call
    // gets the same catalogue.
    static const auto catalogue = CoreData::Persistence::ExternalItemCatalogue::Parse(ExternalItemsText, "app/ExternalItems.tsv");
    return catalogue;
}

void ExternalItems::DeclareStatusItems()
{
    Catalogue().DeclareStatusItems(*CoreData::Factory::latest());
}

void ExternalItems::Declare(const std::vector<std::string>& names)
{
    Catalogue().Declare(*CoreData::Factory::latest(), names);
}
