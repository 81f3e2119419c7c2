// SPDX-License-Identifier: MIT
#include "platform/print_options_tab.h"

#include "core/calibration.h"
#include "platform/application.h"
#include "platform/printer.h"
#include "platform/sheet_preview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The name of Qt's printer list in its print dialog (Qt 6.4's qprintwidget.ui).
const char *const PrinterListName = "printers";

// Gives a widget its object name and returns it, so a widget is created and named in one
// expression and can then be found with findChild.
template <typename TWidget> TWidget *Named(TWidget *AWidget, const char *AName) {
    AWidget->setObjectName(AName);
    return AWidget;
}

// Reason labels wrap, are dark red, and stay empty until a refusal is shown.
QLabel *ReasonLabel(const char *AName) {
    auto *Label = Named(new QLabel, AName);
    Label->setStyleSheet("color: #b00000");
    Label->setWordWrap(true);
    return Label;
}

// The label takes the value's Reason as it is, whether the value was accepted or refused.
void ShowReason(QLabel *ALabel, const TFieldValue &AValue) {
    ALabel->setText(QString::fromStdString(AValue.Reason));
}

QString CorrectionField(std::int32_t APpm) {
    return QString::fromStdString(CorrectionText(APpm));
}

// Two rows of a grid: caption, field and unit, and under the field the reason for a refusal,
// which may wrap but never narrows the field below its longest value.
void AddRow(QGridLayout *AGrid, const QString &ACaption, QLineEdit *AEdit, const QString &AUnit,
            QLabel *AReason) {
    const int Row = AGrid->rowCount();
    AGrid->addWidget(new QLabel(ACaption), Row, 0);
    // The widest value is measured as the text 100.0000 mm, with two average characters to spare.
    AEdit->setMinimumWidth(AEdit->fontMetrics().horizontalAdvance(QStringLiteral("100.0000 mm")) +
                           2 * AEdit->fontMetrics().averageCharWidth());
    AGrid->addWidget(AEdit, Row, 1);
    AGrid->addWidget(new QLabel(AUnit), Row, 2);
    // The reason spans columns 1 to 3 on the next row; the callers stretch column 3.
    AGrid->addWidget(AReason, Row + 1, 1, 1, 3);
}

} // namespace

TPrintOptionsStore::TPrintOptionsStore(TLoad ALoad, TSave ASave)
    : FLoad(std::move(ALoad)), FSave(std::move(ASave)) {}

// Options whose saving failed win over the saved ones. Without a loader, the defaults are used.
// The empty name, which is the PDF's, is a key like any other.
TPrintOptions TPrintOptionsStore::Load(const QString &AQueue) const {
    if (const auto Kept = FUnsaved.find(AQueue); Kept != FUnsaved.end())
        return Kept->second;
    return FLoad ? FLoad(AQueue) : TPrintOptions();
}

bool TPrintOptionsStore::Save(const QString &AQueue, const TPrintOptions &AOptions) {
    // With no saver, or a failed save, the options are kept in memory under the queue so that Load
    // returns them. A later successful save drops that copy.
    if (FSave && FSave(AQueue, AOptions)) {
        FUnsaved.erase(AQueue);
        return true;
    }
    FUnsaved[AQueue] = AOptions;
    return false;
}

TPrintOptionsTab::TPrintOptionsTab(TPrintOptionsStore &AStore, QWidget *AParent)
    : QWidget(AParent), FStore(AStore),
      FLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()) {
    setWindowTitle("Tavrel");
    FPrinterName = Named(new QLabel, "printerName");
    QFont Bold = FPrinterName->font();
    Bold.setBold(true);
    FPrinterName->setFont(Bold);
    FFollowNote = Named(new QLabel, "followNote");
    FFollowNote->setWordWrap(true);
    FFollowNote->hide();
    FMirror = Named(new QCheckBox("Mirror (print the board reversed left to right)"), "mirror");
    FNegative = Named(new QCheckBox("Negative (swap dark and light)"), "negative");

    auto *Correction = new QGroupBox("Correction of this printer");
    auto *CorrectionGrid = new QGridLayout(Correction);
    FAcross = Named(new QLineEdit, "across");
    FAlong = Named(new QLineEdit, "along");
    FAcrossReason = ReasonLabel("acrossReason");
    FAlongReason = ReasonLabel("alongReason");
    AddRow(CorrectionGrid, "Across the paper:", FAcross, "%", FAcrossReason);
    AddRow(CorrectionGrid, "Along the paper:", FAlong, "%", FAlongReason);
    CorrectionGrid->setColumnStretch(3, 1);

    auto *Measured = new QGroupBox("From a measured test page");
    auto *MeasuredGrid = new QGridLayout(Measured);
    FMeasuredAcross = Named(new QLineEdit, "measuredAcross");
    FMeasuredAlong = Named(new QLineEdit, "measuredAlong");
    FMeasuredAcrossReason = ReasonLabel("measuredAcrossReason");
    FMeasuredAlongReason = ReasonLabel("measuredAlongReason");
    AddRow(MeasuredGrid, "The 150 mm line measures:", FMeasuredAcross, "mm", FMeasuredAcrossReason);
    AddRow(MeasuredGrid, "The 200 mm line measures:", FMeasuredAlong, "mm", FMeasuredAlongReason);
    MeasuredGrid->setColumnStretch(3, 1);
    FUseMeasurement = Named(new QPushButton("Correct by these lengths"), "useMeasurement");
    FTestPage = Named(new QPushButton("Print test page"), "testPage");
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(FTestPage);
    Buttons->addWidget(FUseMeasurement);
    Buttons->addStretch();
    MeasuredGrid->addLayout(Buttons, MeasuredGrid->rowCount(), 0, 1, 4);
    FTestPageSent = Named(new QLabel, "testPageSent");
    FTestPageSent->setWordWrap(true);
    MeasuredGrid->addWidget(FTestPageSent, MeasuredGrid->rowCount(), 0, 1, 4);

    FSheet = Named(new TSheetPreview, "sheet");
    FPrintedSize = Named(new QLabel, "printedSize");
    FPrintedSize->setWordWrap(true);
    FCorrectionApplied = Named(new QLabel, "correctionApplied");
    FCorrectionApplied->setWordWrap(true);
    FVerdict = Named(new QLabel, "verdict");
    FVerdict->setWordWrap(true);
    FNotSaved = Named(new QLabel("This choice could not be saved; it holds until Tavrel closes."),
                      "notSaved");
    FNotSaved->setStyleSheet("color: #b00000");
    FNotSaved->setWordWrap(true);
    FNotSaved->hide();

    auto *Left = new QVBoxLayout;
    Left->addWidget(FPrinterName);
    Left->addWidget(FFollowNote);
    Left->addWidget(FMirror);
    Left->addWidget(FNegative);
    Left->addWidget(Correction);
    Left->addWidget(Measured);
    Left->addStretch();
    auto *Right = new QVBoxLayout;
    Right->addWidget(FSheet, 1);
    Right->addWidget(FPrintedSize);
    Right->addWidget(FCorrectionApplied);
    Right->addWidget(FVerdict);
    auto *Columns = new QHBoxLayout;
    Columns->addLayout(Left, 3);
    Columns->addLayout(Right, 2);
    // The note runs under both columns, where it wraps to one or two lines.
    auto *Tab = new QVBoxLayout(this);
    Tab->addLayout(Columns, 1);
    Tab->addWidget(FNotSaved);

    // clicked, unlike toggled, fires only when the user clicks. The setChecked calls in
    // ShowOptions therefore save nothing.
    connect(FMirror, &QCheckBox::clicked, this, [this](bool AChecked) {
        TApplication::Guard([&] {
            TPrintOptions Options = FOptions;
            Options.Mirror = AChecked;
            Change(Options);
        });
    });
    connect(FNegative, &QCheckBox::clicked, this, [this](bool AChecked) {
        TApplication::Guard([&] {
            TPrintOptions Options = FOptions;
            Options.Negative = AChecked;
            Change(Options);
        });
    });
    // textEdited fires only when the user types, not on setText from ShowOptions, so filling the
    // fields changes no option.
    connect(FAcross, &QLineEdit::textEdited, this,
            [this] { CorrectionEdited(FAcross, FAcrossReason, &TPrintOptions::XScale); });
    connect(FAlong, &QLineEdit::textEdited, this,
            [this] { CorrectionEdited(FAlong, FAlongReason, &TPrintOptions::YScale); });
    connect(FUseMeasurement, &QPushButton::clicked, this,
            [this] { TApplication::Guard([&] { ApplyMeasurement(); }); });
    // The tab does not print the test page itself. It hands the queue and the current options,
    // correction included, to whoever listens.
    connect(FTestPage, &QPushButton::clicked, this,
            [this] { emit TestPageRequested(FQueue, FOptions); });
    // Starts on the PDF's options, which also fills every field and draws the sheet.
    SetPrinter(QString());
}

void TPrintOptionsTab::SetPicture(QSize APicture, std::int32_t APrinterDpi,
                                  std::int32_t ABitmapDpi) {
    FPicture = APicture;
    FPrinterDpi = APrinterDpi;
    FBitmapDpi = ABitmapDpi;
    ShowSheet();
}

void TPrintOptionsTab::SetPageLayout(const QPageLayout &ALayout) {
    FLayout = ALayout;
    ShowSheet();
}

void TPrintOptionsTab::SetPrinter(const QString &AQueue) {
    FQueue = AQueue;
    // Switching printer loads that queue's options. It also clears the measured lengths and the
    // sent note, which belonged to the previous printer's test page.
    FOptions = FStore.Load(AQueue);
    FPrinterName->setText(AQueue.isEmpty() ? "Options for Print to File (PDF)"
                                           : "Options for the printer " + AQueue);
    // A PDF file is exact: there is nothing to measure.
    FTestPage->setEnabled(!AQueue.isEmpty());
    FTestPage->setToolTip(AQueue.isEmpty() ? "A PDF file has the true size; it needs no test page"
                                           : QString());
    for (QLineEdit *Edit : {FMeasuredAcross, FMeasuredAlong})
        Edit->clear();
    FTestPageSent->clear();
    ShowOptions();
}

void TPrintOptionsTab::ShowTestPageSent(const QString &AQueue) {
    FTestPageSent->setText("The test page was sent to the printer " + AQueue + ".");
}

bool TPrintOptionsTab::FollowDialog(QPrintDialog &ADialog) {
    // Qt's dialog sets its printer to the entry chosen in its list before anyone else hears of it.
    const auto Follow = [this, &ADialog] {
        TApplication::Guard([&] {
            QPrinter &Printer = *ADialog.printer();
            const bool ToFile = Printer.outputFormat() == QPrinter::PdfFormat;
            if (!ToFile) {
                const QPageSize Paper =
                    QPrinterInfo::printerInfo(Printer.printerName()).defaultPageSize();
                if (Paper.isValid())
                    Printer.setPageSize(Paper);
            }
            FLayout = PrintableLayout(Printer);
            SetPrinter(ToFile ? QString() : Printer.printerName());
        });
    };
    // Runs once now for the printer the dialog opened with, then again each time its printer list
    // changes.
    Follow();
    auto *Printers = ADialog.findChild<QComboBox *>(PrinterListName);
    // When Qt's list is not found by its object name, the tab shows only the options of the
    // printer the dialog opened with, and says so. Returning false tells the caller that a printer
    // chosen later will not be followed.
    if (!Printers) {
        FFollowNote->setText(
            "This print dialog does not tell Tavrel which printer you choose in it: these are the "
            "options of the printer it opened with. Another printer chosen there prints with its "
            "own saved options.");
        FFollowNote->show();
        return false;
    }
    connect(Printers, &QComboBox::currentIndexChanged, this, Follow);
    return true;
}

void TPrintOptionsTab::ShowOptions() {
    FMirror->setChecked(FOptions.Mirror);
    FNegative->setChecked(FOptions.Negative);
    FAcross->setText(CorrectionField(FOptions.XScale));
    FAlong->setText(CorrectionField(FOptions.YScale));
    for (QLabel *Reason :
         {FAcrossReason, FAlongReason, FMeasuredAcrossReason, FMeasuredAlongReason})
        Reason->clear();
    ShowSheet();
}

void TPrintOptionsTab::ShowSheet() {
    TPrintPage Page;
    TPrintRect TrueRect{}, Rect{};
    // Starts false, so any refusal or thrown error below leaves it false.
    FSaysItFits = false;
    try {
        CheckPrinterDpi(FPrinterDpi);
        // Device pixels are 1/|printer dpi| inch, as in a print job.
        Page = PrintPageOf(FLayout, std::abs(FPrinterDpi));
        TrueRect = CalcPrintRect(FPicture.width(), FPicture.height(), FPrinterDpi, FBitmapDpi);
        Rect = ApplyPrintOptions(TrueRect, FOptions, Page.Orientation);
    } catch (const std::exception &AError) {
        // An exception from the dpi check, the page or the placement shows its message as the
        // verdict over an empty sheet, and the size and correction lines are cleared.
        FSheet->SetSheet(FLayout, QRectF(), FOptions.Mirror);
        FPrintedSize->clear();
        FCorrectionApplied->clear();
        FVerdict->setText(AError.what());
        return;
    }
    const std::int32_t Dpi = std::abs(FPrinterDpi);
    // A rect with no width or height is asked neither for a refusal nor for a printed size.
    const bool Empty = Rect.Left == Rect.Right || Rect.Top == Rect.Bottom;
    // A picture wholly off the page is refused when printed: the tab says so in the same words.
    const std::string Refusal =
        Empty ? std::string() : PlacePicture(Rect, FPrinterDpi, Page).Refusal;
    // The sheet says the picture fits only when the rect has area, PlacePicture refuses nothing
    // and CutOff finds nothing cut. A refusal takes the fit verdict's place in the label.
    FSaysItFits = !Empty && Refusal.empty() && CutOff(Rect, Page.Width, Page.Height).Fits();
    FVerdict->setText(QString::fromStdString(
        !Refusal.empty()
            ? Refusal
            : FitVerdict(Rect, Dpi, Page.Width, Page.Height, Page.Name, Page.Orientation)));
    // The board's own size; the correction only makes this printer print it so.
    FPrintedSize->setText(Empty ? QString()
                                : "Printed size: " +
                                      QString::fromStdString(PrintedSizeText(TrueRect, Dpi)));
    // The line appears only when a picture is placed and either scale differs from NoCorrection.
    FCorrectionApplied->setText(
        Empty || (FOptions.XScale == NoCorrection && FOptions.YScale == NoCorrection)
            ? QString()
            : QString::fromStdString("Drawn " + CorrectionText(FOptions.XScale) + " % across and " +
                                     CorrectionText(FOptions.YScale) +
                                     " % along the paper, the correction of this printer"));
    // Device pixels become millimetres at 25.4 / dpi. At 600 dpi, a rect from Left 500 to Right
    // 1500 is 1000 pixels, about 42.33 mm wide, starting about 21.17 mm right of the paint rect's
    // corner. min and abs keep the box positive for a mirrored rect whose Right lies left of its
    // Left. An empty rect gives a zero-sized box at the corner.
    const double MmPerPixel = Empty ? 0 : 25.4 / Dpi;
    const QPointF Corner = FLayout.paintRect(QPageLayout::Millimeter).topLeft();
    const QRectF Box(Corner + QPointF(std::min(Rect.Left, Rect.Right) * MmPerPixel,
                                      std::min(Rect.Top, Rect.Bottom) * MmPerPixel),
                     QSizeF(std::abs(double(Rect.Right) - Rect.Left) * MmPerPixel,
                            std::abs(double(Rect.Bottom) - Rect.Top) * MmPerPixel));
    FSheet->SetSheet(FLayout, Box, FOptions.Mirror);
}

void TPrintOptionsTab::Change(const TPrintOptions &AOptions) {
    FOptions = AOptions;
    // The options take effect even when saving fails. The note is shown exactly while the store's
    // HoldsUnsaved answers true.
    FStore.Save(FQueue, FOptions);
    FNotSaved->setVisible(FStore.HoldsUnsaved());
    ShowSheet();
}

void TPrintOptionsTab::CorrectionEdited(QLineEdit *AEdit, QLabel *AReason,
                                        std::int32_t TPrintOptions::*AScale) {
    // The member pointer lets one handler serve both XScale and YScale. A refused text leaves the
    // options as they were, while the field keeps what was typed so the user can go on editing.
    TApplication::Guard([&] {
        const TFieldValue Value = ParseCorrectionText(AEdit->text().toStdString());
        ShowReason(AReason, Value);
        if (!Value.Accepted())
            return;
        TPrintOptions Options = FOptions;
        Options.*AScale = Value.Value;
        Change(Options);
    });
}

void TPrintOptionsTab::ApplyMeasurement() {
    const TFieldValue Across = ParseLengthText(FMeasuredAcross->text().toStdString());
    const TFieldValue Along = ParseLengthText(FMeasuredAlong->text().toStdString());
    // Each new correction is composed from the current one, the test line's length and the
    // measured length, since the page was printed with the current correction. A refused length
    // passes its own refusal on.
    const TFieldValue XScale =
        Across.Accepted() ? ComposeCorrection(FOptions.XScale, TestLineAcrossUm, Across.Value)
                          : Across;
    const TFieldValue YScale =
        Along.Accepted() ? ComposeCorrection(FOptions.YScale, TestLineAlongUm, Along.Value) : Along;
    ShowReason(FMeasuredAcrossReason, XScale);
    ShowReason(FMeasuredAlongReason, YScale);
    // Both lengths must give a correction; one refusal applies neither.
    if (!XScale.Accepted() || !YScale.Accepted())
        return;
    TPrintOptions Options = FOptions;
    Options.XScale = XScale.Value;
    Options.YScale = YScale.Value;
    Change(Options);
    // The lengths belong to the page printed with the old correction: used once, they go.
    FMeasuredAcross->clear();
    FMeasuredAlong->clear();
    // Writes the new corrections into their fields and clears all four reasons, including the ones
    // just shown.
    ShowOptions();
}
