/*
 * Starts the daemon and returns Execute's result as the exit status.
 */
#include "persistence/HoarvendApp.h"

int main(int argc, char** argv)
{
    HoarvendApp app;
    return app.Execute(argc, argv);
}
