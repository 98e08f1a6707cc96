#pragma once

#include <list>
#include <map>

// The usage of a valve output, as the configuration names it (the code that
// OutputModule::AddOutput receives).
enum OutputUsage : int {
    OutputUsage_AntiIce = 1,
    OutputUsage_AugerForward = 2,
    OutputUsage_AugerReverse = 3,
    OutputUsage_CrossAuger1 = 4,
    OutputUsage_CrossAuger2 = 5,
    OutputUsage_CrossAuger3 = 6,
    OutputUsage_CrossAuger4 = 7,
    OutputUsage_Direct = 8,
    OutputUsage_Dust = 9,
    OutputUsage_Joystick = 10,
    OutputUsage_OnOff = 11,
    OutputUsage_Prewet = 12,
    OutputUsage_Spinner1 = 13,
    OutputUsage_Spinner2 = 14,
    OutputUsage_Spinner3 = 15,
    OutputUsage_Spinner4 = 16,
    OutputUsage_Switch = 17,
    OutputUsage_Herbicide = 18,
    OutputUsage_TowAuger = 19,
    OutputUsage_TowSpinner = 20,
    OutputUsage_TowPrewet = 21,
    OutputUsage_TowDirect = 22,
};

// On/off usages to the output kind (OutputType) whose list holds their level.
const std::map<int, int>& OnOffUsageMap();
// Proportional usages to the output kinds whose minimum and maximum they may use, in
// order of preference.
const std::map<int, std::list<int>>& ProportionalUsageMap();

bool IsOnOffUsage(int usage);
bool IsProportionalUsage(int usage);
