#pragma once
#include <QApplication>

// Runs the program: creates the windows, shows the splash, restores the remembered options,
// then runs the event loop. Returns the exit status.
int runProgram(int argc, char** argv);

// The about box shown for one second, shorter, without its button and with its pictures still.
void showSplash();

// The two remembered options, applied through the menu's own operations.
void restoreOptions();

// The application object: every event is delivered inside the failure guard.
class GuardedApplication : public QApplication {
public:
    GuardedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
