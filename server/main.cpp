/*
 * Runs the server application with the command line it was given.
 */
#include "server/QuindeladApp.h"

int main(int argc, char** argv)
{
    QuindeladApp app;
    return app.Execute(argc, argv);
}
