// SPDX-License-Identifier: MIT
#pragma once

#include "core/print_options.h"
#include "platform/printing/print_options_tab.h"
#include "platform/printing/printer.h"

#include <QDialog>
#include <QObject>
#include <QPageLayout>

#include <functional>
#include <optional>

class QPrintDialog;

// The printer-setup dialog over the run's one printer: OK makes the chosen output and
// settings current, Cancel changes nothing. Within a run the dialog opens on the destination,
// file name and paper confirmed last. Given a store of print options, the dialog has a Tavrel
// tab with the options of the destination chosen in it.
class TPrinterSetupDialog : public QObject {
    Q_OBJECT
public:
    explicit TPrinterSetupDialog(QObject *AParent = nullptr);

    TPrinter &Printer() { return FPrinter; }

    // True on OK. Throws EPrinter when the platform offers no output at all.
    bool Execute();

    // Where each destination's options are loaded from and saved to (the empty queue for the
    // PDF file). Without a store every print has the default options.
    void SetPrintOptionsStore(TPrintOptionsStore::TLoad ALoad, TPrintOptionsStore::TSave ASave);
    // Prints the test page the Tavrel tab asks for, with AWindow as the window that waits.
    using TTestPage = std::function<void(QWidget *AWindow, const QString &AQueue,
                                         const TPrintOptions &AOptions, std::int32_t APrinterDpi)>;
    void SetTestPage(TTestPage ATestPage) { FTestPage = std::move(ATestPage); }
    // The print the Tavrel tab shows and its test page's resolution, as for CalcPrintRect.
    void SetPicture(QSize APicture, std::int32_t APrinterDpi, const TBitmapResolution &AResolution);
    // The capture whose artwork the Tavrel tab shows, its copper colours and, with none, why;
    // AChoose asks the user for them (the new colours, or nothing on Cancel). APicture must
    // outlive the dialog's next Execute.
    using TChooseCopper = std::function<std::optional<TColours>(QWidget *AParent)>;
    void SetArtwork(const QImage *APicture, const TColours &ACopper, const QString &AWhyNoCopper,
                    TChooseCopper AChoose);
    const TColours &Copper() const { return FCopper; }
    // The options of the destination confirmed last: as the tab shows them where it followed
    // the dialog to that destination, or else as stored.
    const TPrintOptions &Options() const { return FOptions; }

    // Asked at OK's print when the paper cuts a picture that the Tavrel tab said fits (the paper
    // changed under the dialog's Properties): true prints all the same. Without a tab that said
    // so, nothing is asked.
    bool ConfirmCutOff(const QString &AVerdict);

    // For tests: the next Execute answers this without showing the dialog.
    void setNextAnswer(QDialog::DialogCode AAnswer) { FNextAnswer = AAnswer; }
    // For tests: the next ConfirmCutOff question answers this without showing a message box.
    void setNextCutOffAnswer(bool APrint) { FNextCutOffAnswer = APrint; }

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
    // The queue of the destination the printer holds, empty for the PDF file.
    QString ChosenQueue();

    TPrinter FPrinter;
    std::optional<TChoice> FConfirmed;
    std::optional<QDialog::DialogCode> FNextAnswer;
    std::optional<bool> FNextCutOffAnswer;
    bool FTabSaidItFits = false;
    // For the run: a choice that could not be saved holds in later dialogs too.
    TPrintOptionsStore FStore;
    TTestPage FTestPage;
    QSize FPicture;
    std::int32_t FPrinterDpi = 0;
    TBitmapResolution FResolution;
    TPrintOptions FOptions;
    const QImage *FArtworkPicture = nullptr;
    TColours FCopper;
    QString FWhyNoCopper;
    TChooseCopper FChooseCopper;
};
