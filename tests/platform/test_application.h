// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

// The machine's own printers never reach a test: its default queue would be the print dialog's
// first choice. CUPS asked at a socket that is never there knows no printer at all; tests that
// print through CUPS start a private server of their own. Call before the QApplication.
inline void HideTheMachinesPrinters() {
    qputenv("CUPS_SERVER", "/nonexistent/tavrel-test-no-cups.sock");
}

// The one QApplication of a test program; Qt wants it alive until the very end.
inline QApplication &TestApplication() {
    static int Argc = 1;
    static char Name[] = "tavrel";
    static char *Argv[] = {Name, nullptr};
    static auto *Application = [] {
        HideTheMachinesPrinters();
        return new QApplication(Argc, Argv);
    }();
    return *Application;
}

// A fixture whose widget members are built after the application.
class TWidgetTest : public ::testing::Test {
protected:
    TWidgetTest() { TestApplication(); }
};
