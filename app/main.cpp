/*
 * Program entry: runs TrellidonApp through Execute and returns its exit code.
 */
#include "app/TrellidonApp.h"

int main(int argc, char** argv)
{
    TrellidonApp app;
    return app.Execute(argc, argv);
}
