#pragma once

#include "Control/model/ChainedOutput.h"

// One cross-auger output of the cross-auger controller.
class CrossAuger : public ChainedOutput {
public:
    // Cross auger n (1 to 4): its parent conditions, "XMLConfig_CrossAuger<n>Parent"
    // other than 0 (negative values too) as the configured condition, the local
    // "CrossAuger<n>ChainIn" and "CrossAuger<n>OutputDC" and the declared
    // "CrossAuger<n>DisplayDC".
    explicit CrossAuger(int n);
};
