#pragma once
#include <QString>
#include <exception>

// The program's one way of reporting a failure: a modal box with the text, a stop icon, an OK
// button and the application title as caption. Handlers never report by themselves: they throw,
// and the guard around every event shows the box and lets the program go on.
namespace platform {

// "Vistrall" from ".../Vistrall" or ".../VISTRALL.EXE": the folder and everything from the first
// "." dropped, every letter after the first in lower case.
QString applicationTitle(const QString& executablePath);
QString applicationTitle(); // of the running program

// The failure's text with a "." appended when its last character sorts after ".".
QString failureText(const QString& message);

// Shows the failure report box and returns when the user has closed it.
void reportFailure(const QString& message);

// Runs f; a failure that leaves it is reported and goes no further.
template <class F>
void guarded(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        reportFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        reportFailure(QStringLiteral("Unknown failure"));
    }
}

} // namespace platform
