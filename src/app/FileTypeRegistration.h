#pragma once
#include <QString>

namespace corvane {

// Makes ".rps" files open with the program: a MIME type and a desktop entry
// in the user's data folder ($XDG_DATA_HOME), written only when missing or
// different. Failures are silent. Returns how many files were written.
int RegisterRpsFileType(const QString& programPath);
// The program part of the desktop entry's Exec value: the path quoted and
// escaped as desktop entries require, so any folder name starts it.
QString DesktopExecProgram(const QString& programPath);

} // namespace corvane
