#pragma once

#include "kit/Application.h"

// The control program: connects to the data store, builds the objects of both modes,
// then runs recovery mode (after a fatal error, or when "FatalSystemError" was never
// declared) or the normal start-up, and the main loop.
class TrellidonApp : public kit::Application {
public:
    int Run(const Arguments& args) override;
};

// Declares the reduced set of items recovery mode works with; items that exist keep
// their values.
void DeclareRecoveryModeDatums();
