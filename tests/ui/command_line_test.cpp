// SPDX-License-Identifier: MIT
// The program's arguments: what they ask for, and the program's answer without a display.

#include "ui/command_line.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The tail of every usage error's output: the leading space joins it to the error sentence on the
// same line, as in "tavrel: Only one file can be opened. Usage: ...".
const QString Usage = QStringLiteral(" Usage: tavrel [--help] [--version] [FILE]\n");

TEST(CommandLine, WhatTheArgumentsAskFor) {
    const QString Here = QDir::currentPath();
    // Each case runs through ParseCommandLine with the program's path prepended as the first
    // argument, as a real argument vector has it.
    const struct {
        QStringList Arguments;
        int ExitStatus;
        QString FileName;
        QString Output;      // the whole output, or its first line for the help
        // Defaults to empty, so a case that leaves it out expects Qt to get the program's path
        // alone.
        QStringList Qt = {}; // what goes to Qt after the program's path
    } Cases[] = {
        {{}, -1, {}, {}},
        {{"board.bmp"}, -1, Here + "/board.bmp", {}},
        {{"../x/./board.png"}, -1, QDir::cleanPath(Here + "/../x/board.png"), {}},
        {{"/tmp/a b/board.bmp"}, -1, "/tmp/a b/board.bmp", {}},
        {{"--", "-board.bmp"}, -1, Here + "/-board.bmp", {}},
        {{"--help"}, 0, {}, "Usage: tavrel [FILE]"},
        {{"-h", "board.bmp"}, 0, {}, "Usage: tavrel [FILE]"},
        {{"--version"}, 0, {}, "tavrel " TAVREL_VERSION "\n"},
        {{"-v"}, 0, {}, "tavrel " TAVREL_VERSION "\n"},
        {{"--print"}, 2, {}, "tavrel: Unknown option 'print'." + Usage},
        {{"-x", "board.bmp"}, 2, {}, "tavrel: Unknown option 'x'." + Usage},
        {{"a.bmp", "b.bmp"}, 2, {}, "tavrel: Only one file can be opened." + Usage},
        {{""}, 2, {}, "tavrel: The file name is empty." + Usage},
        // Qt's own options go to Qt, in its spelling; file names never do.
        {{"-style", "fusion", "board.bmp"}, -1, Here + "/board.bmp", {}, {"-style", "fusion"}},
        {{"--style=fusion"}, -1, {}, {}, {"-style", "fusion"}},
        {{"-platform", "offscreen", "-reverse"},
         -1,
         {},
         {},
         {"-platform", "offscreen", "-reverse"}},
        {{"--", "-reverse"}, -1, Here + "/-reverse", {}, {}},
        {{"-reverse", "--", "-style"}, -1, Here + "/-style", {}, {"-reverse"}},
        {{"-qmljsdebugger=port:1234"}, -1, {}, {}, {"-qmljsdebugger=port:1234"}},
        {{"-style"}, 2, {}, "tavrel: Missing value after '-style'." + Usage},
        {{"-stylex"}, 2, {}, "tavrel: Unknown option 'stylex'." + Usage},
    };
    for (const auto &Case : Cases) {
        const std::string Shown = Case.Arguments.join(' ').toStdString();
        const TCommandLine Got = ParseCommandLine(QStringList{"/usr/bin/tavrel"} + Case.Arguments);
        EXPECT_EQ(Got.ExitStatus, Case.ExitStatus) << Shown;
        EXPECT_EQ(Got.FileName, Case.FileName) << Shown;
        // Help prints more than one line, so a help case (status 0, expected text starting
        // "Usage") is compared on its first line only; the version text and the error messages are
        // compared whole.
        const QString Output = Case.ExitStatus == 0 && Case.Output.startsWith("Usage")
                                   ? Got.Output.section('\n', 0, 0)
                                   : Got.Output;
        EXPECT_EQ(Output, Case.Output) << Shown;
        // Only a negative status means the program goes on to start the window, so only then does
        // what Qt receives matter.
        if (Case.ExitStatus < 0) {
            EXPECT_EQ(Got.QtArguments, QStringList{"/usr/bin/tavrel"} + Case.Qt) << Shown;
        }
    }

    // The path as given: a symbolic link stays the link, as the open dialog gives it.
    QTemporaryDir Folder;
    // The link's target is never created, so the link dangles: the parsed name must still be the
    // link's own path, neither resolved nor checked for existence.
    const QString Link = Folder.filePath(QStringLiteral("link.bmp"));
    ASSERT_TRUE(QFile::link(Folder.filePath(QStringLiteral("board.bmp")), Link));
    EXPECT_EQ(ParseCommandLine({QStringLiteral("tavrel"), Link}).FileName, Link);
}

// One finished run's exit code and its two output streams.
struct TRun {
    int ExitStatus;
    QString Out, Err;
};

// The program itself, with no display to reach: a window system touched would end it.
TRun RunProgram(const QStringList &AArguments) {
    // Without DISPLAY or WAYLAND_DISPLAY, and with xcb forced, Qt has no display to connect to, so
    // the answers below must come before any window system is touched.
    QProcess Process;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.remove(QStringLiteral("DISPLAY"));
    Environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    Process.setProcessEnvironment(Environment);
    Process.start(QStringLiteral(TAVREL_PROGRAM), AArguments);
    // A run still going after 30 seconds is a failure, yet the code and output are read all the
    // same.
    EXPECT_TRUE(Process.waitForFinished(30000));
    EXPECT_EQ(Process.exitStatus(), QProcess::NormalExit);
    // The exit code is only meaningful after the normal exit checked just above.
    return {Process.exitCode(), QString::fromUtf8(Process.readAllStandardOutput()),
            QString::fromUtf8(Process.readAllStandardError())};
}

TEST(CommandLine, HelpAndVersionNeedNoDisplay) {
    const TRun Help = RunProgram({"--help"});
    EXPECT_EQ(Help.ExitStatus, 0);
    // Stricter than the parse test: the first line must end in a newline and go to standard
    // output.
    EXPECT_TRUE(Help.Out.startsWith("Usage: tavrel [FILE]\n")) << Help.Out.toStdString();
    EXPECT_TRUE(Help.Out.contains("--version")) << Help.Out.toStdString();
    EXPECT_EQ(Help.Err, "");

    const TRun Version = RunProgram({"--version"});
    EXPECT_EQ(Version.ExitStatus, 0);
    EXPECT_EQ(Version.Out, "tavrel " TAVREL_VERSION "\n");
    EXPECT_EQ(Version.Err, "");
}

// Both an unknown option and a second file name must leave standard output empty.
TEST(CommandLine, AUsageErrorIsOneLineOnStandardErrorAndStatusTwo) {
    for (const QStringList &Arguments :
         {QStringList{"--frobnicate"}, QStringList{"a.bmp", "b.bmp"}}) {
        const TRun Wrong = RunProgram(Arguments);
        EXPECT_EQ(Wrong.ExitStatus, 2) << Arguments.join(' ').toStdString();
        EXPECT_EQ(Wrong.Out, "");
        // A single newline means the error sentence and the usage text share one line.
        EXPECT_EQ(Wrong.Err.count('\n'), 1) << Wrong.Err.toStdString();
        EXPECT_TRUE(Wrong.Err.endsWith(Usage)) << Wrong.Err.toStdString();
    }
}

// Qt's own option reaches Qt, and a file name after "--" that Qt would take for one does not:
// Qt names the one style override it got, the last, and the window starts.
TEST(CommandLine, QtsOptionsReachQtFileNamesNever) {
    // A fresh home and config folder keep the user's own settings, a configured style among them,
    // out of the result.
    QTemporaryDir Home;
    QProcess Process;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("HOME"), Home.path());
    Environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Home.filePath(QStringLiteral("config")));
    // The offscreen platform lets the window start without a display.
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Process.setProcessEnvironment(Environment);
    Process.setWorkingDirectory(Home.path());
    // Makes waitForReadyRead wake for standard error, where Qt's style warning appears.
    Process.setReadChannel(QProcess::StandardError);
    Process.start(QStringLiteral(TAVREL_PROGRAM),
                  {"-style", "nosuchstyle", "--", "-style=otherstyle"});
    QString Err;
    // Reads until the warning shows up, or until a minute passes with nothing new.
    while (!Err.contains("invalid style override") && Process.waitForReadyRead(60000))
        Err += QString::fromLocal8Bit(Process.readAllStandardError());
    // Taken before the kill: still running shows the window started instead of the arguments being
    // refused.
    const bool Running = Process.state() == QProcess::Running;
    Process.kill();
    Process.waitForFinished();
    EXPECT_TRUE(Running) << "exit status " << Process.exitCode();
    // Picks up whatever standard error gave after the loop, so a later mention of the other style
    // is caught too.
    Err += QString::fromLocal8Bit(Process.readAllStandardError());
    EXPECT_TRUE(Err.contains("invalid style override 'nosuchstyle'")) << Err.toStdString();
    // "-style=otherstyle" comes after "--", so it is a file name and must never reach Qt as a
    // style.
    EXPECT_FALSE(Err.contains("otherstyle")) << Err.toStdString();
}

} // namespace
