#pragma once

#include "Control/model/HeldSetting.h"
#include "CoreData/DiscreteDatum.h"
#include "CoreData/Enumeration.h"
#include "CoreData/Factory.h"
#include "CoreData/LocalFactory.h"
#include "CoreData/WriteCachedDatum.h"

#include <memory>

// How a controller makes its items from a table of names, one column per instance.
// A null name stands for an item that the instance does not have: an unnamed
// in-process holder of the type's default, so that the control code runs
// unchanged on it. A set point or calibration is made with its range
// (SettingRange::Amount, ...) and comes held within it (HeldSetting).
namespace ControllerItems {

template <typename T>
std::shared_ptr<CoreData::Datum<T>> Get(const char* name)
{
    if (name == nullptr)
        return CoreData::DiscreteDatum<T>::Create();
    return CoreData::Factory::latest()->Get<T>(name);
}

// A set point or calibration, held within `range`.
template <typename T>
std::shared_ptr<CoreData::Datum<T>> Get(const char* name, HeldRange::Limits range)
{
    if (name == nullptr)
        return CoreData::DiscreteDatum<T>::Create();
    return std::make_shared<HeldSetting<T>>(name, CoreData::Factory::latest()->Get<T>(name), range);
}

template <typename T>
std::shared_ptr<CoreData::Datum<T>> GetCached(const char* name)
{
    return CoreData::WriteCachedDatum<T>::Wrap(Get<T>(name));
}

template <typename T>
std::shared_ptr<CoreData::Datum<T>> DeclareCached(const char* name, T defaultValue)
{
    if (name == nullptr)
        return CoreData::DiscreteDatum<T>::Create();
    return CoreData::WriteCachedDatum<T>::Declare(name, defaultValue);
}

template <typename T>
std::shared_ptr<CoreData::Datum<T>> Local(const char* name)
{
    if (name == nullptr)
        return CoreData::DiscreteDatum<T>::Create();
    return CoreData::LocalFactory::GetDatum<T>(name, false);
}

// An in-process set point or calibration, held within `range`.
template <typename T>
std::shared_ptr<CoreData::Datum<T>> Local(const char* name, HeldRange::Limits range)
{
    if (name == nullptr)
        return CoreData::DiscreteDatum<T>::Create();
    return std::make_shared<HeldSetting<T>>(name, CoreData::LocalFactory::GetDatum<T>(name, false), range);
}

template <typename T>
std::shared_ptr<CoreData::Datum<T>> LocalCached(const char* name)
{
    if (name == nullptr)
        return CoreData::DiscreteDatum<T>::Create();
    return CoreData::WriteCachedDatum<T>::GetLocal(name);
}

template <typename E>
std::shared_ptr<Enumeration<E>> GetEnumeration(const char* name)
{
    if (name == nullptr)
        return MakeEnumerationFromDatum<E>(CoreData::DiscreteDatum<int>::Create());
    return MakeEnumerationByName<E>(name);
}

} // namespace ControllerItems
