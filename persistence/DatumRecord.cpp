#include "persistence/DatumRecord.h"

namespace CoreData {
namespace Persistence {

DatumRecord::DatumRecord(const std::string& id, const std::string& text) : id(id), valueText(text) {}

void DatumRecord::Commit(const std::string& text)
{
    if (text == valueText)
        return;
    std::string previous = valueText;
    valueText = text;
    try {
        committed(*this);
    } catch (...) {
        valueText = previous;
        throw;
    }
}

std::string DatumRecord::GetId() const
{
    return id;
}

std::string DatumRecord::GetValueText() const
{
    return valueText;
}

} // namespace Persistence
} // namespace CoreData
