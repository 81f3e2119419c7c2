// SPDX-License-Identifier: MIT
#include "core/file_writer.h"
#include "platform/controls/application.h"
#include "ui/command_line.h"
#include "ui/uTavrel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <vector>

int main(int argc, char *argv[]) {
    QStringList Arguments;
    for (int I = 0; I < argc; ++I)
        Arguments << QString::fromLocal8Bit(argv[I]);
    // Before the application object, so that --help and --version need no display.
    const TCommandLine CommandLine = ParseCommandLine(Arguments);
    if (CommandLine.ExitStatus >= 0) {
        std::fputs(CommandLine.Output.toLocal8Bit().constData(),
                   CommandLine.ExitStatus == 0 ? stdout : stderr);
        return CommandLine.ExitStatus;
    }

    // Qt sees its own options only: a file name such as "-reverse" after "--" never reaches it.
    std::vector<QByteArray> QtArguments;
    for (const QString &Argument : CommandLine.QtArguments)
        QtArguments.push_back(Argument.toLocal8Bit());
    std::vector<char *> QtArgv;
    for (QByteArray &Argument : QtArguments)
        QtArgv.push_back(Argument.data());
    QtArgv.push_back(nullptr);
    int QtArgc = static_cast<int>(QtArguments.size());
    QApplication Application(QtArgc, QtArgv.data());
    TApplication::QuitOnTerminationSignals();
    // What a print killed earlier left in the temporary folder.
    RemoveAbandonedTemporaries(QFile::encodeName(QDir::tempPath()).toStdString());
    Application.setWindowIcon(QIcon(QStringLiteral(":/tavrel-64.png")));
    TForm2 Form2(QCoreApplication::applicationFilePath());
    Form2.show();
    if (!CommandLine.FileName.isEmpty())
        QTimer::singleShot(0, &Form2, [&Form2, &CommandLine] {
            OpenFromCommandLine(Form2, CommandLine.FileName);
        });
    return Application.exec();
}
