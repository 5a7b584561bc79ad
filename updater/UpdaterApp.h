// The Upkeeper application: reads the command line, shows the updater window until it
// closes, then ends.
#pragma once

#include <QApplication>

class CUpdaterApp : public QApplication {
    Q_OBJECT

public:
    CUpdaterApp(int& argc, char** argv);

    // Runs the window modally; the program's exit code.
    int InitInstance();
};
