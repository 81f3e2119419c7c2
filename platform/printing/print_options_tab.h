// SPDX-License-Identifier: MIT
#pragma once

#include "core/print_options.h"

#include <QImage>

#include <QPageLayout>
#include <QSize>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPrintDialog;
class QPushButton;
class TSheetPreview;

// Where each destination's print options are loaded from and saved to. A queue name stands for
// a CUPS printer, the empty name for the PDF file destination. A choice that could not be saved
// holds for the store's life: it is what later loads of that destination give.
class TPrintOptionsStore {
public:
    using TLoad = std::function<TPrintOptions(const QString &AQueue)>;
    using TSave = std::function<bool(const QString &AQueue, const TPrintOptions &AOptions)>;

    // No file: every destination has the default options, and nothing can be saved.
    TPrintOptionsStore() = default;
    TPrintOptionsStore(TLoad ALoad, TSave ASave);

    bool HasFile() const { return bool(FLoad); }
    TPrintOptions Load(const QString &AQueue) const;
    // False where the choice could not be saved; it is kept then.
    bool Save(const QString &AQueue, const TPrintOptions &AOptions);
    bool HoldsUnsaved() const { return !FUnsaved.empty(); }

private:
    TLoad FLoad;
    TSave FSave;
    std::map<QString, TPrintOptions> FUnsaved;
};

// The "Tavrel" tab of the print dialog: the options of one printer, a test page, and where the
// picture lands on the sheet. Every accepted change is saved at once in AStore; while a choice
// could not be saved, the tab says so.
class TPrintOptionsTab : public QWidget {
    Q_OBJECT
public:
    explicit TPrintOptionsTab(TPrintOptionsStore &AStore, QWidget *AParent = nullptr);

    // The picture and the two resolutions of the print, as for CalcPrintRect.
    void SetPicture(QSize APicture, std::int32_t APrinterDpi, const TBitmapResolution &AResolution);
    void SetPageLayout(const QPageLayout &ALayout);
    // The capture and its copper colours for the artwork; with none, AWhyNoCopper says why.
    // APicture must outlive the tab.
    void SetArtworkSource(const QImage *APicture, const TColours &ACopper,
                          const QString &AWhyNoCopper);
    // Loads the options of that printer into the tab.
    void SetPrinter(const QString &AQueue);
    // Follows the printer chosen in ADialog's printer list while it is open, on the paper Qt's
    // dialog gives it at OK: a queue's own default paper, the PDF file the paper so far, or the
    // paper and orientation chosen under Properties once that closes with OK. Where Qt's
    // dialog has no such list, the tab keeps the printer the dialog opened with, says so, and
    // returns false.
    bool FollowDialog(QPrintDialog &ADialog);

    const QString &Queue() const { return FQueue; }
    const TPrintOptions &Options() const { return FOptions; }
    // Whether the verdict shown says the picture fits.
    bool SaysItFits() const { return FSaysItFits; }
    // Says that the test page went to AQueue.
    void ShowTestPageSent(const QString &AQueue);

signals:
    void TestPageRequested(const QString &AQueue, const TPrintOptions &AOptions);
    // The user asks to choose the copper colours.
    void CopperRequested();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void FollowProperties(QPrintDialog &ADialog, const QDialog &AProperties);
    void ShowOptions();
    void ShowSheet();
    void ShowArtworkNote();
    void Change(const TPrintOptions &AOptions);
    void CorrectionEdited(QLineEdit *AEdit, QLabel *AReason, std::int32_t TPrintOptions::*AScale);
    void ApplyMeasurement();

    TPrintOptionsStore &FStore;
    QString FQueue;
    TPrintOptions FOptions;
    QSize FPicture;
    std::int32_t FPrinterDpi = 0;
    TBitmapResolution FResolution;
    QPageLayout FLayout;
    bool FSaysItFits = false;
    const QImage *FArtworkPicture = nullptr;
    TColours FCopper;
    QString FWhyNoCopper;
    std::optional<std::int32_t> FQueueDpi;
    // The artwork drawn for the sheet, remade only when the copper or the picture changes.
    QImage FArtworkPreview;

    QLabel *FPrinterName, *FFollowNote;
    QCheckBox *FMirror, *FNegative, *FArtwork;
    QSpinBox *FWidthDots;
    QComboBox *FDrill;
    QPushButton *FCopperButton;
    QLabel *FArtworkNote;
    QLineEdit *FAcross, *FAlong, *FMeasuredAcross, *FMeasuredAlong;
    QLabel *FAcrossReason, *FAlongReason, *FMeasuredAcrossReason, *FMeasuredAlongReason;
    QPushButton *FUseMeasurement, *FTestPage;
    QLabel *FTestPageSent;
    TSheetPreview *FSheet;
    QLabel *FPrintedSize, *FCorrectionApplied, *FVerdict, *FNotSaved;
};
