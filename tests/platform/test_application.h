// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The machine's own printers never reach a test: its default queue would be the print dialog's
// first choice. CUPS asked at a socket that is never there knows no printer at all; tests that
// print through CUPS start a private server of their own. Call before the QApplication.
inline void HideTheMachinesPrinters() {
    qputenv("CUPS_SERVER", "/nonexistent/tavrel-test-no-cups.sock");
}

// Qt's own settings (the file dialog's history, in QtProject.conf) go to a folder of the test
// program's own, removed when it ends, never into the home folder.
inline void KeepQtsSettingsPrivate() {
    static const QTemporaryDir Folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Folder.path());
}

// The one QApplication of a test program; Qt wants it alive until the very end.
inline QApplication &TestApplication() {
    static int Argc = 1;
    static char Name[] = "tavrel";
    static char *Argv[] = {Name, nullptr};
    static auto *Application = [] {
        HideTheMachinesPrinters();
        KeepQtsSettingsPrivate();
        return new QApplication(Argc, Argv);
    }();
    return *Application;
}

// A fixture whose widget members are built after the application.
class TWidgetTest : public ::testing::Test {
protected:
    TWidgetTest() { TestApplication(); }
};
