/*
 * Tables that sort output usage codes into on/off and proportional kinds, each built once on first
 * use as a function-local static. OnOffUsageMap gives the single output type whose list holds an
 * on/off port's level. ProportionalUsageMap lists the output types whose limits a proportional
 * usage may take, most preferred first. IsOnOffUsage and IsProportionalUsage are key lookups in
 * these two tables.
 */
#include "modules/OutputUsage.h"

#include "CoreData/Enumerations.h"

const std::map<int, int>& OnOffUsageMap()
{
    static const std::map<int, int> map = {
        {OutputUsage_OnOff, OutputType_OnOff},
        {OutputUsage_Switch, OutputType_Switch},
    };
    return map;
}

const std::map<int, std::list<int>>& ProportionalUsageMap()
{
    // Direct is the only usage with more than one type: Direct, then DustControl, then Herbicide.
    // AntiIce takes its limits from the Direct type, not from a type of its own.
    static const std::map<int, std::list<int>> map = {
        {OutputUsage_AntiIce, {OutputType_Direct}},
        {OutputUsage_AugerForward, {OutputType_AugerForward}},
        {OutputUsage_AugerReverse, {OutputType_AugerReverse}},
        {OutputUsage_CrossAuger1, {OutputType_CrossAuger1}},
        {OutputUsage_CrossAuger2, {OutputType_CrossAuger2}},
        {OutputUsage_CrossAuger3, {OutputType_CrossAuger3}},
        {OutputUsage_CrossAuger4, {OutputType_CrossAuger4}},
        {OutputUsage_Direct, {OutputType_Direct, OutputType_DustControl, OutputType_Herbicide}},
        {OutputUsage_Dust, {OutputType_DustControl}},
        {OutputUsage_Joystick, {OutputType_Joystick}},
        {OutputUsage_Prewet, {OutputType_Prewet}},
        {OutputUsage_Spinner1, {OutputType_Spinner1}},
        {OutputUsage_Spinner2, {OutputType_Spinner2}},
        {OutputUsage_Spinner3, {OutputType_Spinner3}},
        {OutputUsage_Spinner4, {OutputType_Spinner4}},
        {OutputUsage_Herbicide, {OutputType_Herbicide}},
        {OutputUsage_TowAuger, {OutputType_TowPlowAuger}},
        {OutputUsage_TowSpinner, {OutputType_TowPlowSpinner}},
        {OutputUsage_TowPrewet, {OutputType_TowPlowPrewet}},
        {OutputUsage_TowDirect, {OutputType_TowPlowDirect}},
    };
    return map;
}

bool IsOnOffUsage(int usage)
{
    // A usage in neither map, such as 0 or 23, fails both tests, and AddOutput logs it and adds
    // nothing.
    return OnOffUsageMap().count(usage) != 0;
}

bool IsProportionalUsage(int usage)
{
    return ProportionalUsageMap().count(usage) != 0;
}
