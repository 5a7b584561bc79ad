/*
 * Runs the updater's application object and returns its result as the exit status.
 */
#include "updater/UpdaterApp.h"

int main(int argc, char** argv)
{
    CUpdaterApp app(argc, argv);
    return app.InitInstance();
}
