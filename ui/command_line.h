// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

class TForm2;

// What the program's arguments ask for: `tavrel [--help] [--version] [QT-OPTION]... [FILE]`.
struct TCommandLine {
    // -1 to start the window; otherwise print Output and exit with this status: 0 after
    // --help or --version (standard output), 2 after a usage error (standard error, one line).
    int ExitStatus = -1;
    QString Output;
    // The file to open once the window shows, made absolute against the current folder
    // without resolving symbolic links; empty for none.
    QString FileName;
    // What goes to Qt: the program's own path and Qt's own options (-style fusion, -platform
    // xcb, -reverse), never a file name.
    QStringList QtArguments;
};

// AArguments as the program got them, the program's own path first. Touches no window system.
TCommandLine ParseCommandLine(const QStringList &AArguments);

// Opens AFileName exactly as if it had been confirmed in the open dialog; an error goes to the
// error report and the window stays.
void OpenFromCommandLine(TForm2 &AForm, const QString &AFileName);
