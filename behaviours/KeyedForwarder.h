#pragma once

#include "behaviours/InputBinding.h"
#include "behaviours/SystemBehavior.h"
#include "CoreData/DiscreteDatum.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

// A built-in input known by the configuration text of its kind: until the
// configuration binds an input it holds an unnamed placeholder and writes nothing;
// then it mirrors the bound input on its fixed output.
template <typename T>
class KeyedForwarder : public SystemBehavior {
public:
    // Kind text -> output item name.
    using Table = std::map<std::string, std::string>;

    // True for exactly the key (same length, same bytes).
    bool Matches(const std::string& text) const { return text == m_Key; }

    // Binds the single input, replacing the earlier one, and pushes its value.
    // A missing data-store item throws CoreData::Factory::InvalidName and keeps the
    // earlier input. Virtual: a kind that binds more beside it does so whatever type
    // the caller holds.
    virtual void SetInput(const std::string& name, bool local) { m_Forward.SetInput(name, local); }

protected:
    KeyedForwarder(std::string key, std::shared_ptr<CoreData::WriteCachedDatum<T>> output)
        : m_Key(std::move(key)), m_Forward(std::move(output))
    {
        m_Forward.Bind(CoreData::DiscreteDatum<T>::Create(), false);
    }

private:
    std::string m_Key;
    ForwardedInput<T> m_Forward;
};
