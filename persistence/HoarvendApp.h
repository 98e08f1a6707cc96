#pragma once

#include "kit/Application.h"

// The persistence daemon: declares every stored setting on the data store,
// daemonises, and then writes changes back and serves file commands until the
// system halts.
class HoarvendApp : public kit::Application {
public:
    int Run(const Arguments& args) override;
};
