#pragma once

// Every condition builder in one include.
#include "CoreData/Conditions/ConditionBuilders.h"
#include "CoreData/Conditions/FalseCondition.h"
#include "CoreData/Conditions/ICondition.h"
#include "CoreData/Conditions/OutputEnabledCondition.h"
#include "CoreData/Conditions/ParentCondition.h"
#include "CoreData/Conditions/SymmetricalHysteresisCondition.h"
#include "CoreData/Conditions/TrueCondition.h"
#include "CoreData/Conditions/ValueConditionBuilders.h"
