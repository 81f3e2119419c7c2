// SPDX-License-Identifier: MIT
#include "platform/printing/printer_setup_dialog.h"

#include "core/printing.h"
#include "platform/controls/application.h"
#include "platform/printing/printable_layout.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QWidget>

TPrinterSetupDialog::TPrinterSetupDialog(QObject *AParent) : QObject(AParent) {}

// Captures the device's destination, output file name and page layout. Execute takes one capture
// to undo a Cancel and another to reopen the next dialog on what was confirmed.
TPrinterSetupDialog::TChoice TPrinterSetupDialog::CurrentChoice() {
    QPrinter &Device = FPrinter.Device();
    return {Device.outputFormat(), Device.printerName(), Device.outputFileName(),
            Device.pageLayout()};
}

void TPrinterSetupDialog::Restore(const TChoice &AChoice) {
    QPrinter &Device = FPrinter.Device();
    // For a PDF choice only the format and the file name are set back. For a queue the file name
    // is emptied before the switch to the native format, because QPrinter prints to a file while a
    // file name is set.
    if (AChoice.Format == QPrinter::PdfFormat) {
        Device.setOutputFormat(QPrinter::PdfFormat);
        Device.setOutputFileName(AChoice.FileName);
    } else {
        Device.setOutputFileName(QString());
        Device.setOutputFormat(QPrinter::NativeFormat);
        Device.setPrinterName(AChoice.PrinterName);
    }
    Device.setPageLayout(AChoice.Layout);
}

// Qt's dialog starts on the default queue whatever the printer holds; it is shown on the
// destination and file name confirmed last. Its list ends with "Print to File (PDF)".
void TPrinterSetupDialog::ShowChoice(QPrintDialog &ADialog, const TChoice &AChoice) {
    // Both widgets are found by the object names Qt's dialog gives them. If either is missing, the
    // dialog keeps its own starting choice.
    auto *Destinations = ADialog.findChild<QComboBox *>(QStringLiteral("printers"));
    auto *FileName = ADialog.findChild<QLineEdit *>(QStringLiteral("filename"));
    if (!Destinations || !FileName)
        return;
    // The PDF entry is the last in the list, so a PDF choice picks count() - 1. A queue is looked
    // up by its name, and findText gives -1 for a queue that is no longer listed, which leaves the
    // dialog's selection as it was.
    const int Index = AChoice.Format == QPrinter::PdfFormat
                          ? Destinations->count() - 1
                          : Destinations->findText(AChoice.PrinterName);
    if (Index >= 0)
        Destinations->setCurrentIndex(Index);
    if (AChoice.Format == QPrinter::PdfFormat)
        FileName->setText(AChoice.FileName);
    FPrinter.Device().setPageLayout(AChoice.Layout);
}

bool TPrinterSetupDialog::Execute() {
    if (!FPrinter.Device().isValid())
        throw EPrinter("There is no default printer currently selected");
    // Reset on every call, so a cancelled or preset Execute makes a later ConfirmCutOff ask
    // nothing.
    FTabSaidItFits = false;
    // A preset answer is used once and then cleared. On Accepted, the options come from the store
    // for the destination the printer already holds, since no tab was shown.
    if (FNextAnswer) {
        const bool Accepted = *FNextAnswer == QDialog::Accepted;
        FNextAnswer.reset();
        if (Accepted)
            FOptions = FStore.Load(ChosenQueue());
        return Accepted;
    }
    // Taken before the dialog, which edits the device in place, so that Cancel can put everything
    // back.
    const TChoice Before = CurrentChoice();
    QPrintDialog Dialog(&FPrinter.Device(), qobject_cast<QWidget *>(parent()));
    Dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    TPrintOptionsTab *Tab = nullptr;
    if (FStore.HasFile()) {
        Tab = new TPrintOptionsTab(FStore);
        Tab->SetPicture(FPicture, FPrinterDpi, FResolution);
        Tab->SetArtworkSource(FArtworkPicture, FCopper, FWhyNoCopper);
        // The dialog is the connection's context, so the handler dies with the dialog. Colours
        // chosen in the chooser replace FCopper and the tab redraws with them; an empty optional
        // (Cancel) leaves both unchanged.
        connect(Tab, &TPrintOptionsTab::CopperRequested, &Dialog, [this, &Dialog, Tab] {
            TApplication::Guard([&] {
                if (!FChooseCopper)
                    return;
                if (const std::optional<TColours> Chosen = FChooseCopper(&Dialog)) {
                    FCopper = *Chosen;
                    Tab->SetArtworkSource(FArtworkPicture, FCopper, FWhyNoCopper);
                }
            });
        });
        Dialog.setOptionTabs({Tab});
        Tab->FollowDialog(Dialog);
        if (FTestPage)
            connect(Tab, &TPrintOptionsTab::TestPageRequested, &Dialog,
                    [this, &Dialog, Tab](const QString &AQueue, const TPrintOptions &AOptions) {
                        TApplication::Guard([&] {
                            FTestPage(&Dialog, AQueue, AOptions, FPrinterDpi);
                            Tab->ShowTestPageSent(AQueue);
                        });
                    });
    }
    // Only after a first OK is there a choice to show. The dialog is shown without blocking first
    // so that its list is filled; exec then runs on the dialog that is already visible.
    if (FConfirmed) {
        // The list gets its "Print to File (PDF)" entry when the dialog is first shown.
        Dialog.setWindowModality(Qt::ApplicationModal);
        Dialog.show();
        ShowChoice(Dialog, *FConfirmed);
        // The tab gets the layout after ShowChoice has put the confirmed paper back on the device.
        if (Tab)
            Tab->SetPageLayout(PrintableLayout(FPrinter.Device()));
    }
    if (Dialog.exec() != QDialog::Accepted) {
        Restore(Before);
        return false;
    }
    FConfirmed = CurrentChoice();
    // A tab that could not follow the dialog edited another destination's options.
    const QString Queue = ChosenQueue();
    // The tab's options are used only when its queue matches the one chosen. For example, a tab
    // still on queue A while the PDF entry was chosen (empty queue) means loading the PDF's
    // options from the store.
    FOptions = Tab && Tab->Queue() == Queue ? Tab->Options() : FStore.Load(Queue);
    FTabSaidItFits = Tab && Tab->SaysItFits();
    return true;
}

bool TPrinterSetupDialog::ConfirmCutOff(const QString &AVerdict) {
    // Without a tab that said the picture fits at the last OK, the print goes ahead without
    // asking.
    if (!FTabSaidItFits)
        return true;
    if (FNextCutOffAnswer) {
        const bool Print = *FNextCutOffAnswer;
        FNextCutOffAnswer.reset();
        return Print;
    }
    QMessageBox Box(QMessageBox::Warning, TApplication::Title(),
                    AVerdict + ".\n\nThe Tavrel tab said the picture fits, on the paper it "
                               "showed; the paper chosen since cuts it. Print all the same?",
                    QMessageBox::Cancel, TApplication::DialogParent());
    // Only the added Print button gives true; Cancel, Escape or closing the box give false.
    const QAbstractButton *Print = Box.addButton("Print", QMessageBox::AcceptRole);
    Box.setDefaultButton(QMessageBox::Cancel);
    Box.exec();
    return Box.clickedButton() == Print;
}

void TPrinterSetupDialog::SetPrintOptionsStore(TPrintOptionsStore::TLoad ALoad,
                                               TPrintOptionsStore::TSave ASave) {
    FStore = TPrintOptionsStore(std::move(ALoad), std::move(ASave));
}

void TPrinterSetupDialog::SetArtwork(const QImage *APicture, const TColours &ACopper,
                                     const QString &AWhyNoCopper, TChooseCopper AChoose) {
    FArtworkPicture = APicture;
    FCopper = ACopper;
    FWhyNoCopper = AWhyNoCopper;
    FChooseCopper = std::move(AChoose);
}

void TPrinterSetupDialog::SetPicture(QSize APicture, std::int32_t APrinterDpi,
                                     const TBitmapResolution &AResolution) {
    FPicture = APicture;
    FPrinterDpi = APrinterDpi;
    FResolution = AResolution;
}

QString TPrinterSetupDialog::ChosenQueue() {
    const QPrinter &Device = FPrinter.Device();
    return Device.outputFormat() == QPrinter::PdfFormat ? QString() : Device.printerName();
}
