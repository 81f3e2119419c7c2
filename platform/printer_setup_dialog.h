#pragma once

#include "platform/printer.h"

#include <QDialog>
#include <QObject>
#include <QPageLayout>

class QPrintDialog;

#include <optional>

// The printer-setup dialog over the run's one printer: OK makes the chosen output and
// settings current, Cancel changes nothing. Within a run the dialog opens on the destination,
// file name and paper confirmed last.
class TPrinterSetupDialog : public QObject {
    Q_OBJECT
public:
    explicit TPrinterSetupDialog(QObject *AParent = nullptr);

    TPrinter &Printer() { return FPrinter; }

    // True on OK. Throws EPrinter when the platform offers no output at all.
    bool Execute();

    // For tests: the next Execute answers this without showing the dialog.
    void setNextAnswer(QDialog::DialogCode AAnswer) { FNextAnswer = AAnswer; }

private:
    // What the user confirmed: the destination, the file name and the paper.
    struct TChoice {
        QPrinter::OutputFormat Format;
        QString PrinterName;
        QString FileName;
        QPageLayout Layout;
    };
    TChoice CurrentChoice();
    void Restore(const TChoice &AChoice);
    void ShowChoice(QPrintDialog &ADialog, const TChoice &AChoice);

    TPrinter FPrinter;
    std::optional<TChoice> FConfirmed;
    std::optional<QDialog::DialogCode> FNextAnswer;
};
