// SPDX-License-Identifier: MIT
#include "ui/command_line.h"

#include "platform/controls/application.h"
#include "ui/uTavrel.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include <iterator>
#include <vector>

namespace {

// The options every Qt program takes (QGuiApplication, QApplication and the X11 platform),
// spelt as Qt spells them: one dash, a value after a blank or, where Qt only knows that form,
// after "=".
struct TQtOption {
    // The option's name without its dash.
    const char *Name;
    // ooFlag takes no value, ooValue takes its value as the next argument, and ooJoinedValue is
    // passed on to Qt only in the "-name=value" form.
    enum { ooFlag, ooValue, ooJoinedValue } Kind;
};
// The order matters: QtParsed is built in this same order, and the loop that rebuilds Qt's
// arguments pairs QtOptions[I] with QtParsed[I].
constexpr TQtOption QtOptions[] = {
    {"platform", TQtOption::ooValue},
    {"platformpluginpath", TQtOption::ooValue},
    {"platformtheme", TQtOption::ooValue},
    {"plugin", TQtOption::ooValue},
    {"qwindowgeometry", TQtOption::ooValue},
    {"qwindowicon", TQtOption::ooValue},
    {"qwindowtitle", TQtOption::ooValue},
    {"session", TQtOption::ooValue},
    {"display", TQtOption::ooValue},
    {"geometry", TQtOption::ooValue},
    {"style", TQtOption::ooValue},
    {"stylesheet", TQtOption::ooValue},
    {"reverse", TQtOption::ooFlag},
    {"widgetcount", TQtOption::ooFlag},
    {"qmljsdebugger", TQtOption::ooJoinedValue},
};

} // namespace

TCommandLine ParseCommandLine(const QStringList &AArguments) {
    // Messages use only the file-name part of the program's path, or a fixed name when the list is
    // empty.
    const QString Program =
        AArguments.isEmpty() ? QStringLiteral("tavrel") : QFileInfo(AArguments[0]).fileName();
    QCommandLineParser Parser;
    // Qt's options have one dash and long names: -style, not -s -t -y -l -e.
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The two names make -h and --help the same option.
    const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption Version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    Parser.addOption(Help);
    Parser.addOption(Version);
    std::vector<QCommandLineOption> QtParsed;
    for (const TQtOption &Option : QtOptions) {
        // Giving a value name makes the parser expect a value, and flags get none. No description
        // is given because the option is hidden from help.
        QtParsed.emplace_back(QString::fromLatin1(Option.Name), QString(),
                              Option.Kind == TQtOption::ooFlag ? QString()
                                                               : QStringLiteral("value"));
        QtParsed.back().setFlags(QCommandLineOption::HiddenFromHelp);
        Parser.addOption(QtParsed.back());
    }

    QString Error;
    // Checks run in this order and the first failure wins. For example, "tavrel a.bmp b.bmp"
    // parses but has two positional arguments, so it gets "Only one file can be opened."
    if (!Parser.parse(AArguments))
        Error = Parser.errorText();
    else if (Parser.positionalArguments().size() > 1)
        Error = QStringLiteral("Only one file can be opened.");
    else if (Parser.positionalArguments().contains(QString()))
        Error = QStringLiteral("The file name is empty.");
    // A usage error exits with status 2, and the program name fills both %1 places in one line.
    if (!Error.isEmpty())
        return {
            2,
            QStringLiteral("%1: %2 Usage: %1 [--help] [--version] [FILE]\n").arg(Program, Error),
            {},
            {}};
    // Help is checked only after the errors, so "--help a b" still fails, and help wins over
    // version when both are given.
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
                    "  -v, --version  show the version and exit\n"
                    "Qt's own options (-style, -platform, -reverse, ...) go to Qt; a FILE whose\n"
                    "name begins with \"-\" follows \"--\".\n")
                    .arg(Program),
                {},
                {}};
    if (Parser.isSet(Version))
        return {0, QStringLiteral("%1 %2\n").arg(Program, QStringLiteral(TAVREL_VERSION)), {}, {}};
    // The list Qt receives starts with the path exactly as given, not the shortened name. Options
    // follow in QtOptions order rather than the order typed, and unknown options never get here
    // because parsing has already failed on them.
    QStringList QtArguments{AArguments.isEmpty() ? QStringLiteral("tavrel") : AArguments[0]};
    for (std::size_t I = 0; I < std::size(QtOptions); ++I) {
        // Options are spelt again with Qt's single dash, whatever form the user typed.
        const QString Name = QLatin1Char('-') + QLatin1String(QtOptions[I].Name);
        if (QtOptions[I].Kind == TQtOption::ooFlag) {
            // A flag is passed once, however often it was given.
            if (Parser.isSet(QtParsed[I]))
                QtArguments << Name;
            continue;
        }
        // Every repeat of a value option is passed on in the order given, for example "-style
        // fusion", or "-qmljsdebugger=VALUE" for the joined kind.
        for (const QString &Value : Parser.values(QtParsed[I]))
            if (QtOptions[I].Kind == TQtOption::ooJoinedValue)
                QtArguments << Name + QLatin1Char('=') + Value;
            else
                QtArguments << Name << Value;
    }
    // Positional arguments include anything after "--", so "-- -reverse" opens a file named
    // "-reverse" rather than reaching Qt.
    const QStringList Files = Parser.positionalArguments();
    return {
        -1, {}, Files.isEmpty() ? QString() : QFileInfo(Files[0]).absoluteFilePath(), QtArguments};
}

// The dialog gets the name before Button1Click runs, so the usual open path takes it. Guard
// catches any error raised on the way.
void OpenFromCommandLine(TForm2 &AForm, const QString &AFileName) {
    TApplication::Guard([&] {
        AForm.OpenPictureDialog1->setNextFileName(AFileName);
        AForm.Button1Click();
    });
}
