#pragma once

#include <QString>

#include <exception>
#include <utility>

#include "program/Keyboard_kept.h"

// The application's default error report. An error that a command does not expect ends
// that command and is shown here; the program then goes on running.

// The error's text as the report shows it: a period is added when the text is not empty
// and its last character's code is greater than that of '.' (after letters, digits and
// ':', not after '.' or a blank).
QString Text_with_period(const QString& text);

// The application's title from the executable's path: the file name without its folder,
// cut at its first '.', first character unchanged and the rest lower-cased.
QString Application_title(const QString& executable_path);

// Shows the report for this error (stop icon, OK only, no parent, application-modal)
// and waits until the user closes it.
void Show_error_report(const std::exception& error);

// Runs the body of a command handler. An exception ends the body here, so none ever
// travels through Qt's signal or event frames. Whatever windows the command brought up,
// the keyboard is back on the control that had it when the command began.
template <typename Body>
void Run_command(Body&& body) noexcept
{
    const Keyboard_kept keyboard;
    try {
        std::forward<Body>(body)();
    } catch (const std::exception& error) {
        Show_error_report(error);
    }
}
