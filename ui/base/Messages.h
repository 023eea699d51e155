// Message boxes of the program and the guard that keeps errors inside handlers.
#pragma once

#include <QString>
#include <exception>
#include <functional>

// The title for an executable path: the file name without its folder, cut at
// its first dot, first letter unchanged, the rest in lower case.
QString TitleForExecutable(const QString& path);

// The application's title, the caption of every message box.
QString ApplicationTitle();

// A message box with the text, no icon and one OK button; waits for OK.
void ShowMessage(const QString& text);

// The report for an error no command handled: its text and a period, an error
// icon and one OK button.
void ShowErrorReport(const std::exception& e);

// Runs a handler's work; any exception ends up in the error report.
void RunGuarded(const std::function<void()>& work);

// For code that Qt calls while it paints or edits, where no box may open and
// nothing may throw: the error report for the exception being handled is
// shown once the event in hand is done. Only the first failure is reported
// until AllowDeferredReport(), so a failure repeated at every paint shows
// one box, not one after another. Never throws.
void ReportAfterEvent() noexcept;

// Lets the next failure given to ReportAfterEvent be reported again (a new
// list is shown).
void AllowDeferredReport() noexcept;
