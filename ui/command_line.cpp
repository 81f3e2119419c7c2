// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include "platform/application.h"
#include "ui/uTavrel.h"

#include <QCommandLineParser>
#include <QFileInfo>

TCommandLine ParseCommandLine(const QStringList &AArguments) {
    const QString Program =
        AArguments.isEmpty() ? QStringLiteral("tavrel") : QFileInfo(AArguments[0]).fileName();
    QCommandLineParser Parser;
    const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption Version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    Parser.addOption(Help);
    Parser.addOption(Version);

    QString Error;
    if (!Parser.parse(AArguments))
        Error = Parser.errorText();
    else if (Parser.positionalArguments().size() > 1)
        Error = QStringLiteral("Only one file can be opened.");
    else if (Parser.positionalArguments().contains(QString()))
        Error = QStringLiteral("The file name is empty.");
    if (!Error.isEmpty())
        return {
            2,
            QStringLiteral("%1: %2 Usage: %1 [--help] [--version] [FILE]\n").arg(Program, Error),
            {}};
    if (Parser.isSet(Help))
        return {0,
                QStringLiteral(
                    "Usage: %1 [FILE]\n"
                    "Prints a screen capture of a circuit board at true scale: open the capture,\n"
                    "click two features a known distance apart, print.\n"
                    "\n"
                    "  FILE           a Windows BMP or PNG capture to open at start, as if chosen\n"
                    "                 with \"Open BMP\"\n"
                    "  -h, --help     show this help and exit\n"
                    "  -v, --version  show the version and exit\n")
                    .arg(Program),
                {}};
    if (Parser.isSet(Version))
        return {0, QStringLiteral("%1 %2\n").arg(Program, QStringLiteral(TAVREL_VERSION)), {}};
    if (Parser.positionalArguments().isEmpty())
        return {};
    return {-1, {}, QFileInfo(Parser.positionalArguments()[0]).absoluteFilePath()};
}

void OpenFromCommandLine(TForm2 &AForm, const QString &AFileName) {
    TApplication::Guard([&] {
        AForm.OpenPictureDialog1->setNextFileName(AFileName);
        AForm.Button1Click();
    });
}
