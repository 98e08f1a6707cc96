#pragma once

#include "CoreData/Datum.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>
#include <string>
#include <utility>

// How a behaviour takes a configured input: local items are the in-process items of
// the name (made with the default value when new, so this never fails); the others
// are the existing data-store items, and a missing one throws
// CoreData::Factory::InvalidName. Each call returns a new handle of its own.
template <typename T>
std::shared_ptr<CoreData::Datum<T>> AcquireInput(const std::string& name, bool local)
{
    if (local)
        return CoreData::LocalFactory::GetDatum<T>(name, false);
    return CoreData::Factory::latest()->Get<T>(name);
}

// One input copied to one write-cached output: every notification of the input
// writes its value to the output, which drops a value it already holds.
template <typename T>
class ForwardedInput {
public:
    explicit ForwardedInput(std::shared_ptr<CoreData::WriteCachedDatum<T>> output) : m_Output(std::move(output)) {}

    // Replaces the input by the handle; the earlier one and its hook go. With push,
    // the input's current value is written to the output at once.
    void Bind(std::shared_ptr<CoreData::Datum<T>> input, bool push)
    {
        input->changed = [output = m_Output](CoreData::Datum<T>&, const T& value) { output->Write(value); };
        m_Input = std::move(input);
        if (push)
            m_Output->Write(m_Input->Read());
    }

    // The named input (see AcquireInput), pushed at once; on failure the earlier
    // input stays bound.
    void SetInput(const std::string& name, bool local) { Bind(AcquireInput<T>(name, local), true); }

    const std::shared_ptr<CoreData::WriteCachedDatum<T>>& Output() const { return m_Output; }

private:
    std::shared_ptr<CoreData::WriteCachedDatum<T>> m_Output;
    std::shared_ptr<CoreData::Datum<T>> m_Input;
};
