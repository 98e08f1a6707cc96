#pragma once

#include "Control/model/SimpleControllerInfo.h"
#include "CoreData/Datum.h"

#include <memory>
#include <string>

// A SimpleControllerInfo that also saves and restores the function's rate set
// points "<F>Set_percent" and "<F>Set_<unit>", and holds its blast settings for the
// supervisor to read: the blast rate (the local item "<F>Blast_<unit>" that the
// material supervisor writes, or "Config_<F>BlastRate_<n>_<unit>" in the
// material-index form), "Config_<B>BlastTime_s", "Config_<B>BlastDistance_m" and
// "Config_<B>BlastMode". The set points are plain handles: writing them always
// notifies, changed or not.
class StandaloneControllerInfo : public SimpleControllerInfo {
public:
    // <F> = <S> = <B> = name.
    StandaloneControllerInfo(const std::string& name, const std::string& unit);
    // As above, with the blast rate of material n from the store.
    StandaloneControllerInfo(const std::string& name, int materialIndex, const std::string& unit);
    // <F> = name, <S> = <B> = controllerName.
    StandaloneControllerInfo(const std::string& name, const std::string& controllerName, const std::string& unit);
    // <F> = <B> = name, <S> = controllerName, with the given on condition.
    StandaloneControllerInfo(const std::string& name, const std::string& controllerName,
                             const CoreData::ConditionPtr& condition, const std::string& unit);

    void Save() override;
    void Restore() override;
    // Saves the control state alone; the saved set points stay.
    void SaveControlState() override;

    std::shared_ptr<Enumeration<LoopMode>> mode;
    std::shared_ptr<CoreData::Datum<int>> setPercent;
    std::shared_ptr<CoreData::Datum<double>> setRate;
    std::shared_ptr<CoreData::Datum<double>> blastRate;
    std::shared_ptr<CoreData::Datum<int>> blastTime;
    std::shared_ptr<CoreData::Datum<double>> blastDistance;
    std::shared_ptr<Enumeration<BlastMode>> blastMode;
    int savedPercent = 0;
    double savedRate = 0.0;

private:
    struct Names;
    StandaloneControllerInfo(CoreData::ConditionPtr condition, const Names& names);
};
