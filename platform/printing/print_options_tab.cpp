// SPDX-License-Identifier: MIT
#include "platform/printing/print_options_tab.h"

#include "core/bitmap_resolution.h"
#include "core/measurement.h"
#include "platform/controls/application.h"
#include "platform/printing/artwork_print.h"
#include "platform/printing/cups_queue.h"
#include "platform/printing/printable_layout.h"
#include "platform/printing/printer.h"
#include "platform/printing/sheet_preview.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The name of Qt's printer list in its print dialog (Qt 6.4's qprintwidget.ui), and of the
// paper list and the landscape button in its Properties dialog (qpagesetupwidget.ui).
const char *const PrinterListName = "printers";
// findChild looks these object names up in FollowDialog and FollowProperties. When a name is not
// found, the lookup yields null and the code falls back.
const char *const PaperListName = "pageSizeCombo";
const char *const LandscapeName = "landscape";

// Sets the object name and returns the same pointer, so a widget can be made and named in one
// expression.
template <typename TWidget> TWidget *Named(TWidget *AWidget, const char *AName) {
    AWidget->setObjectName(AName);
    return AWidget;
}

QLabel *Heading(const QString &AText) {
    auto *Label = new QLabel(AText);
    QFont Bold = Label->font();
    Bold.setBold(true);
    Label->setFont(Bold);
    return Label;
}

// Dark red and wrapping, it starts hidden until ShowReason gives it text.
QLabel *ReasonLabel(const char *AName) {
    auto *Label = Named(new QLabel, AName);
    Label->setStyleSheet("color: #b00000");
    Label->setWordWrap(true);
    Label->hide();
    return Label;
}

// A note takes room only while there is one.
void ShowIfAny(QLabel *ALabel, const QString &AText) {
    ALabel->setText(AText);
    ALabel->setVisible(!AText.isEmpty());
}

// An empty Reason hides the label, so an accepted value clears an earlier refusal.
void ShowReason(QLabel *ALabel, const TFieldValue &AValue) {
    ShowIfAny(ALabel, QString::fromStdString(AValue.Reason));
}

QString CorrectionField(std::int32_t APpm) {
    return QString::fromStdString(CorrectionText(APpm));
}

// Two rows of a grid from AColumn on: caption, field and unit, and under the field the reason
// for a refusal, which wraps there instead of narrowing the field below its longest value.
void AddRow(QGridLayout *AGrid, int ARow, int AColumn, const QString &ACaption, QLineEdit *AEdit,
            const QString &AUnit, QLabel *AReason) {
    // The field is wide enough for "100.0000 mm" plus two average characters, and at most 1.5
    // times that, so the grid cannot stretch it further. The reason spans all three columns of the
    // next row.
    AGrid->addWidget(new QLabel(ACaption), ARow, AColumn);
    AEdit->setMinimumWidth(AEdit->fontMetrics().horizontalAdvance(QStringLiteral("100.0000 mm")) +
                           2 * AEdit->fontMetrics().averageCharWidth());
    AEdit->setMaximumWidth(AEdit->minimumWidth() * 3 / 2);
    AGrid->addWidget(AEdit, ARow, AColumn + 1);
    AGrid->addWidget(new QLabel(AUnit), ARow, AColumn + 2);
    AGrid->addWidget(AReason, ARow + 1, AColumn, 1, 3);
}

} // namespace

TPrintOptionsStore::TPrintOptionsStore(TLoad ALoad, TSave ASave)
    : FLoad(std::move(ALoad)), FSave(std::move(ASave)) {}

// A set that failed to save is kept in FUnsaved and wins over the loaded one, so the user's choice
// holds for the session. Without FLoad, the defaults apply.
TPrintOptions TPrintOptionsStore::Load(const QString &AQueue) const {
    if (const auto Kept = FUnsaved.find(AQueue); Kept != FUnsaved.end())
        return Kept->second;
    return FLoad ? FLoad(AQueue) : TPrintOptions();
}

// A successful save drops any held copy. A failed save, or no FSave at all, keeps the options in
// memory and returns false.
bool TPrintOptionsStore::Save(const QString &AQueue, const TPrintOptions &AOptions) {
    if (FSave && FSave(AQueue, AOptions)) {
        FUnsaved.erase(AQueue);
        return true;
    }
    FUnsaved[AQueue] = AOptions;
    return false;
}

// FLayout starts as A4 portrait without margins until FollowDialog or SetPageLayout replaces it.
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
    auto *Checks = new QHBoxLayout;
    Checks->addWidget(FMirror);
    Checks->addWidget(FNegative);
    Checks->addStretch();

    // Print-ready artwork: copper black, the rest white, on this printer's own dots.
    FArtwork =
        Named(new QCheckBox("Artwork (copper solid black, everything else white)"), "artwork");
    FWidthDots = Named(new QSpinBox, "widthDots");
    FWidthDots->setRange(MinWidthDots, MaxWidthDots);
    FWidthDots->setSuffix(" dots");
    FWidthDots->setToolTip("Whole printer dots added to every copper edge (negative: taken "
                           "away), to undo the printer's dot gain; the test page's ladder shows "
                           "each");
    // Each entry carries its TDrillMode as item data, so ShowOptions and the activated handler go
    // by mode, not by position.
    FDrill = Named(new QComboBox, "drill");
    FDrill->addItem("Holes as captured", int(dmCaptured));
    FDrill->addItem(QString("Holes up to %1 mm: a %2 mm drill guide")
                        .arg(MaxDrillHoleMm, 0, 'f', 1)
                        .arg(DrillGuideMm, 0, 'f', 1),
                    int(dmSmall));
    FDrill->addItem(QString("Holes up to %1 mm filled").arg(MaxDrillHoleMm, 0, 'f', 1),
                    int(dmFilled));
    FCopperButton = Named(new QPushButton("Copper colours..."), "copperButton");
    auto *ArtworkRow = new QHBoxLayout;
    ArtworkRow->addWidget(FArtwork);
    ArtworkRow->addWidget(FCopperButton);
    ArtworkRow->addStretch();
    auto *ArtworkFields = new QHBoxLayout;
    ArtworkFields->addWidget(new QLabel("Width correction:"));
    ArtworkFields->addWidget(FWidthDots);
    ArtworkFields->addWidget(FDrill);
    ArtworkFields->addStretch();
    FArtworkNote = Named(new QLabel, "artworkNote");
    FArtworkNote->setWordWrap(true);
    FArtworkNote->hide();

    // The correction beside the lengths measured on a test page, each refusal under its field.
    auto *Fields = new QGridLayout;
    // Columns 0 to 2 hold the correction and columns 4 to 6 the measurements. Column 3 is a gap
    // four average characters wide, and column 7 takes all extra width.
    Fields->addWidget(Heading("Correction of this printer"), 0, 0, 1, 3);
    Fields->addWidget(Heading("From a measured test page"), 0, 4, 1, 3);
    Fields->setColumnMinimumWidth(3, FMirror->fontMetrics().averageCharWidth() * 4);
    Fields->setColumnStretch(7, 1);
    FAcross = Named(new QLineEdit, "across");
    FAlong = Named(new QLineEdit, "along");
    FAcrossReason = ReasonLabel("acrossReason");
    FAlongReason = ReasonLabel("alongReason");
    AddRow(Fields, 1, 0, "Across the paper:", FAcross, "%", FAcrossReason);
    AddRow(Fields, 3, 0, "Along the paper:", FAlong, "%", FAlongReason);
    FMeasuredAcross = Named(new QLineEdit, "measuredAcross");
    FMeasuredAlong = Named(new QLineEdit, "measuredAlong");
    FMeasuredAcrossReason = ReasonLabel("measuredAcrossReason");
    FMeasuredAlongReason = ReasonLabel("measuredAlongReason");
    AddRow(Fields, 1, 4, "The 150 mm line measures:", FMeasuredAcross, "mm", FMeasuredAcrossReason);
    AddRow(Fields, 3, 4, "The 200 mm line measures:", FMeasuredAlong, "mm", FMeasuredAlongReason);
    FUseMeasurement = Named(new QPushButton("Correct by these lengths"), "useMeasurement");
    FTestPage = Named(new QPushButton("Print test page"), "testPage");
    auto *Buttons = new QHBoxLayout;
    Buttons->addWidget(FTestPage);
    Buttons->addWidget(FUseMeasurement);
    Buttons->addStretch();
    Fields->addLayout(Buttons, 5, 4, 1, 4);
    FTestPageSent = Named(new QLabel, "testPageSent");
    FTestPageSent->hide();
    Fields->addWidget(FTestPageSent, 6, 0, 1, 8);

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

    auto *Options = new QVBoxLayout;
    Options->addWidget(FPrinterName);
    Options->addWidget(FFollowNote);
    Options->addLayout(Checks);
    Options->addLayout(ArtworkRow);
    Options->addLayout(ArtworkFields);
    Options->addWidget(FArtworkNote);
    Options->addLayout(Fields);
    Options->addStretch();
    auto *Columns = new QHBoxLayout;
    Columns->addLayout(Options, 1);
    Columns->addWidget(FSheet);
    // The texts run under both columns, the full width of the tab to wrap in, so that the tab
    // stays low enough for the dialog's buttons to stay on a screen scaled to 200 %.
    auto *Tab = new QVBoxLayout(this);
    Tab->addLayout(Columns, 1);
    Tab->addWidget(FPrintedSize);
    Tab->addWidget(FCorrectionApplied);
    Tab->addWidget(FVerdict);
    Tab->addWidget(FNotSaved);

    // clicked fires only on a user's click, not on setChecked in ShowOptions, so showing loaded
    // options never saves them back. Each handler copies FOptions, changes one field and hands it
    // to Change.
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
    connect(FArtwork, &QCheckBox::clicked, this, [this](bool AChecked) {
        TApplication::Guard([&] {
            TPrintOptions Options = FOptions;
            Options.Artwork = AChecked;
            Change(Options);
        });
    });
    // valueChanged also fires on setValue, hence this equality test and the QSignalBlocker in
    // ShowOptions.
    connect(FWidthDots, &QSpinBox::valueChanged, this, [this](int AValue) {
        TApplication::Guard([&] {
            if (AValue == FOptions.WidthDots)
                return;
            TPrintOptions Options = FOptions;
            Options.WidthDots = AValue;
            Change(Options);
        });
    });
    // activated fires only for the user's choice, not for setCurrentIndex in ShowOptions.
    connect(FDrill, &QComboBox::activated, this, [this](int AIndex) {
        TApplication::Guard([&] {
            TPrintOptions Options = FOptions;
            Options.Drill = TDrillMode(FDrill->itemData(AIndex).toInt());
            Change(Options);
        });
    });
    connect(FCopperButton, &QPushButton::clicked, this, [this] { emit CopperRequested(); });
    // textEdited fires only on typing, not on setText, so refilling the fields does not parse them
    // again.
    connect(FAcross, &QLineEdit::textEdited, this,
            [this] { CorrectionEdited(FAcross, FAcrossReason, &TPrintOptions::XScale); });
    connect(FAlong, &QLineEdit::textEdited, this,
            [this] { CorrectionEdited(FAlong, FAlongReason, &TPrintOptions::YScale); });
    connect(FUseMeasurement, &QPushButton::clicked, this,
            [this] { TApplication::Guard([&] { ApplyMeasurement(); }); });
    // The request carries the queue and options as they stand at the click.
    connect(FTestPage, &QPushButton::clicked, this,
            [this] { emit TestPageRequested(FQueue, FOptions); });
    // The tab opens on the Print to File options, which also fills every field and the sheet.
    SetPrinter(QString());
}

void TPrintOptionsTab::SetPicture(QSize APicture, std::int32_t APrinterDpi,
                                  const TBitmapResolution &AResolution) {
    FPicture = APicture;
    FPrinterDpi = APrinterDpi;
    FResolution = AResolution;
    ShowSheet();
}

void TPrintOptionsTab::SetPageLayout(const QPageLayout &ALayout) {
    FLayout = ALayout;
    ShowSheet();
}

void TPrintOptionsTab::SetArtworkSource(const QImage *APicture, const TColours &ACopper,
                                        const QString &AWhyNoCopper) {
    // Only the pointer is kept. Clearing FArtworkPreview makes ShowSheet build the preview again
    // from the new source and colours.
    FArtworkPicture = APicture;
    FCopper = ACopper;
    FWhyNoCopper = AWhyNoCopper;
    FArtworkPreview = QImage();
    ShowSheet();
}

void TPrintOptionsTab::SetPrinter(const QString &AQueue) {
    FQueue = AQueue;
    // The queue's resolution is read once per printer change; Print to File has none.
    FQueueDpi = AQueue.isEmpty() ? std::nullopt : QueueResolution(AQueue);
    FOptions = FStore.Load(AQueue);
    FPrinterName->setText(AQueue.isEmpty() ? "Options for Print to File (PDF)"
                                           : "Options for the printer " + AQueue);
    // A PDF file is exact: there is nothing to measure.
    FTestPage->setEnabled(!AQueue.isEmpty());
    FTestPage->setToolTip(AQueue.isEmpty() ? "A PDF file has the true size; it needs no test page"
                                           : QString());
    // Lengths typed for one printer's test page do not apply to the next printer.
    for (QLineEdit *Edit : {FMeasuredAcross, FMeasuredAlong})
        Edit->clear();
    ShowIfAny(FTestPageSent, QString());
    ShowOptions();
}

void TPrintOptionsTab::ShowTestPageSent(const QString &AQueue) {
    ShowIfAny(FTestPageSent, "The test page was sent to the printer " + AQueue + ".");
}

// Follow runs once at once for the printer the dialog opened with, then again on every change of
// its printer list. The result is false when that list cannot be found, and the note then explains
// what the options belong to.
bool TPrintOptionsTab::FollowDialog(QPrintDialog &ADialog) {
    // Qt's dialog sets its printer to the entry chosen in its list before anyone else hears of it.
    const auto Follow = [this, &ADialog] {
        TApplication::Guard([&] {
            QPrinter &Printer = *ADialog.printer();
            const bool ToFile = Printer.outputFormat() == QPrinter::PdfFormat;
            // A real printer is set to its own default paper, when that is valid, before the
            // layout is read; a PDF keeps the size it has.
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
    Follow();
    auto *Printers = ADialog.findChild<QComboBox *>(PrinterListName);
    if (!Printers) {
        FFollowNote->setText(
            "This print dialog does not tell Tavrel which printer you choose in it: these are the "
            "options of the printer it opened with. Another printer chosen there prints with its "
            "own saved options.");
        FFollowNote->show();
        return false;
    }
    // This handler relies on the dialog having set its printer before the signal reaches the tab.
    connect(Printers, &QComboBox::currentIndexChanged, this, Follow);
    // Qt's Properties dialog is made when first needed, as a child of the print dialog.
    ADialog.installEventFilter(this);
    return true;
}

bool TPrintOptionsTab::eventFilter(QObject *AWatched, QEvent *AEvent) {
    auto *Dialog = qobject_cast<QPrintDialog *>(AWatched);
    // A QDialog child can be polished more than once. The property marks it, so its accepted
    // signal is connected only once.
    if (Dialog && AEvent->type() == QEvent::ChildPolished) {
        auto *Properties = qobject_cast<QDialog *>(static_cast<QChildEvent *>(AEvent)->child());
        if (Properties && !Properties->property("tavrelFollowed").toBool()) {
            Properties->setProperty("tavrelFollowed", true);
            connect(Properties, &QDialog::accepted, this, [this, Dialog, Properties] {
                TApplication::Guard([&] { FollowProperties(*Dialog, *Properties); });
            });
        }
    }
    // The event is passed on unchanged; the filter only watches.
    return QWidget::eventFilter(AWatched, AEvent);
}

// Qt sets the printer to what Properties holds only at OK; the tab sets it now, the same way.
void TPrintOptionsTab::FollowProperties(QPrintDialog &ADialog, const QDialog &AProperties) {
    // Without both widgets, or with an invalid paper, nothing changes and the sheet keeps the
    // layout it had.
    const auto *Papers = AProperties.findChild<QComboBox *>(PaperListName);
    const auto *Landscape = AProperties.findChild<QRadioButton *>(LandscapeName);
    if (!Papers || !Landscape)
        return;
    const QPageSize Paper = Papers->currentData().value<QPageSize>();
    if (!Paper.isValid())
        return;
    QPrinter &Printer = *ADialog.printer();
    Printer.setPageSize(Paper);
    Printer.setPageOrientation(Landscape->isChecked() ? QPageLayout::Landscape
                                                      : QPageLayout::Portrait);
    SetPageLayout(PrintableLayout(Printer));
}

void TPrintOptionsTab::ShowOptions() {
    FMirror->setChecked(FOptions.Mirror);
    FNegative->setChecked(FOptions.Negative);
    FArtwork->setChecked(FOptions.Artwork);
    {
        // Without the blocker, setValue would emit valueChanged and call Change with the value
        // just loaded.
        const QSignalBlocker Quiet(FWidthDots);
        FWidthDots->setValue(FOptions.WidthDots);
    }
    // findData gives -1 for a mode with no entry, and setCurrentIndex(-1) then shows no selection.
    FDrill->setCurrentIndex(FDrill->findData(int(FOptions.Drill)));
    FAcross->setText(CorrectionField(FOptions.XScale));
    FAlong->setText(CorrectionField(FOptions.YScale));
    // The fields now show accepted values, so every earlier refusal is hidden.
    for (QLabel *Reason :
         {FAcrossReason, FAlongReason, FMeasuredAcrossReason, FMeasuredAlongReason})
        ShowIfAny(Reason, QString());
    ShowSheet();
}

// The width and drill controls work only with Artwork on. The notes are joined by line breaks, and
// no notes hide the label.
void TPrintOptionsTab::ShowArtworkNote() {
    FWidthDots->setEnabled(FOptions.Artwork);
    FDrill->setEnabled(FOptions.Artwork);
    QStringList Notes;
    if (FOptions.Artwork && FCopper.empty())
        Notes << "Artwork is off for this capture: " + FWhyNoCopper;
    // With WidthDots 2 this reads "grows by 2 dots: a gap narrower than 4 dots closes".
    if (FOptions.Artwork && FOptions.WidthDots > 0)
        Notes << QString("Every copper edge grows by %1 dot%2: a gap narrower than %3 dots closes "
                         "and the copper either side prints joined; holes shrink as much.")
                     .arg(FOptions.WidthDots)
                     .arg(FOptions.WidthDots == 1 ? "" : "s")
                     .arg(2 * FOptions.WidthDots);
    // With WidthDots -1 this reads "shrinks by 1 dot: copper narrower than 2 dots does not print".
    if (FOptions.Artwork && FOptions.WidthDots < 0)
        Notes << QString("Every copper edge shrinks by %1 dot%2: copper narrower than %3 dots "
                         "does not print.")
                     .arg(-FOptions.WidthDots)
                     .arg(FOptions.WidthDots == -1 ? "" : "s")
                     .arg(-2 * FOptions.WidthDots);
    // Printer DPI may be negative, so its magnitude is compared. A queue at 600 with Printer DPI
    // -300 names both 600 and 300.
    if (FOptions.Artwork && FQueueDpi && *FQueueDpi != std::abs(FPrinterDpi))
        Notes << QString("This printer prints at %1 dpi (its driver's default), Printer DPI is "
                         "%2: the artwork's dots are not the printer's own. Type %1 into Printer "
                         "DPI for edges on its grid.")
                     .arg(*FQueueDpi)
                     .arg(std::abs(FPrinterDpi));
    ShowIfAny(FArtworkNote, Notes.join("\n"));
}

void TPrintOptionsTab::ShowSheet() {
    ShowArtworkNote();
    TPrintPage Page;
    TPrintRect TrueRect{}, Rect{}, Reach{};
    // It is reset first, so any throw below leaves the tab saying the picture does not fit.
    FSaysItFits = false;
    // Any failure below shows its message as the verdict, with an empty sheet and no size or
    // correction text.
    try {
        CheckPrinterDpi(FPrinterDpi);
        // Device pixels are 1/|printer dpi| inch, as in a print job.
        Page = PrintPageOf(FLayout, std::abs(FPrinterDpi));
        TrueRect = CalcPrintRect(FPicture.width(), FPicture.height(), FPrinterDpi, FResolution);
        Rect = ApplyPrintOptions(TrueRect, FOptions, Page.Orientation);
        // The box shown is all the turned picture reaches, as the print checks the paper for.
        Reach = TurnedBounds(Rect, FPicture.width(), FPicture.height(), FResolution.TurnDegrees);
    } catch (const std::exception &AError) {
        FSheet->SetSheet(FLayout, QRectF(), FOptions.Mirror, QImage());
        ShowIfAny(FPrintedSize, QString());
        ShowIfAny(FCorrectionApplied, QString());
        FVerdict->setText(AError.what());
        return;
    }
    const std::int32_t Dpi = std::abs(FPrinterDpi);
    // A rectangle of zero width or height skips PlacePicture, and its verdict comes from
    // FitVerdict alone.
    const bool Empty = Rect.Left == Rect.Right || Rect.Top == Rect.Bottom;
    // A picture wholly off the page is refused when printed: the tab says so in the same words.
    const std::string Refusal =
        Empty ? std::string() : PlacePicture(Reach, FPrinterDpi, Page).Refusal;
    // The picture fits only when it is not empty, nothing refused it, and the turned reach lies
    // within the page.
    FSaysItFits = !Empty && Refusal.empty() && CutOff(Reach, Page.Width, Page.Height).Fits();
    FVerdict->setText(QString::fromStdString(
        !Refusal.empty()
            ? Refusal
            : FitVerdict(Reach, Dpi, Page.Width, Page.Height, Page.Name, Page.Orientation)));
    // The board's own size; the correction only makes this printer print it so.
    QString PrintedSize =
        Empty ? QString()
              : "Printed size: " + QString::fromStdString(PrintedSizeText(TrueRect, Dpi));
    // A turned capture adds its angle and the size its corners reach after the turn.
    if (!Empty && FResolution.TurnDegrees != 0)
        PrintedSize += QString::fromStdString("; turned back " +
                                              FixedDecimalsText(FResolution.TurnDegrees, 2) +
                                              "\xc2\xb0 so that its rows print level, its corners "
                                              "take " +
                                              PrintedSizeText(Reach, Dpi));
    ShowIfAny(FPrintedSize, PrintedSize);
    ShowIfAny(FCorrectionApplied,
              Empty || (FOptions.XScale == NoCorrection && FOptions.YScale == NoCorrection)
                  ? QString()
                  : QString::fromStdString("Drawn " + CorrectionText(FOptions.XScale) +
                                           " % across and " + CorrectionText(FOptions.YScale) +
                                           " % along the paper, the correction of this printer"));
    // At 600 dpi a device pixel is 25.4 / 600 ≈ 0.0423 mm, so a reach 6000 pixels wide draws about
    // 254 mm. An empty picture gives a zero-sized box at the corner.
    const double MmPerPixel = Empty ? 0 : 25.4 / Dpi;
    // Device pixel (0, 0) lies at the printable area's top-left, so the box is offset from there
    // in millimetres. min and abs keep it upright when Left > Right or Top > Bottom.
    const QPointF Corner = FLayout.paintRect(QPageLayout::Millimeter).topLeft();
    const QRectF Box(Corner + QPointF(std::min(Reach.Left, Reach.Right) * MmPerPixel,
                                      std::min(Reach.Top, Reach.Bottom) * MmPerPixel),
                     QSizeF(std::abs(double(Reach.Right) - Reach.Left) * MmPerPixel,
                            std::abs(double(Reach.Bottom) - Reach.Top) * MmPerPixel));
    QImage Artwork;
    if (FOptions.Artwork && !FCopper.empty() && FArtworkPicture && !FArtworkPicture->isNull()) {
        // The preview is built once per artwork source, scaled to fit 400 × 400 at its aspect
        // ratio and at least 1 × 1. Mirror and negative are applied to a copy each time, so
        // toggling them does not rebuild it.
        if (FArtworkPreview.isNull()) {
            const QSize Size = FArtworkPicture->size().scaled(400, 400, Qt::KeepAspectRatio);
            FArtworkPreview = ArtworkPreview(*FArtworkPicture, FCopper, std::max(1, Size.width()),
                                             std::max(1, Size.height()));
        }
        Artwork = FArtworkPreview.mirrored(FOptions.Mirror, false);
        if (FOptions.Negative)
            Artwork.invertPixels();
    }
    FSheet->SetSheet(FLayout, Box, FOptions.Mirror, Artwork);
}

// Every change is saved at once. The warning shows while the store still holds options it could
// not save.
void TPrintOptionsTab::Change(const TPrintOptions &AOptions) {
    FOptions = AOptions;
    FStore.Save(FQueue, FOptions);
    FNotSaved->setVisible(FStore.HoldsUnsaved());
    ShowSheet();
}

// AScale selects XScale or YScale. A refused text shows its reason and leaves FOptions and the
// field's text as they are.
void TPrintOptionsTab::CorrectionEdited(QLineEdit *AEdit, QLabel *AReason,
                                        std::int32_t TPrintOptions::*AScale) {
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

// A length that cannot be parsed passes its own refusal through as the reason. Otherwise the new
// correction is composed from the current one, the test line's length and the measured length.
// Both must be accepted, or nothing changes.
void TPrintOptionsTab::ApplyMeasurement() {
    const TFieldValue Across = ParseLengthText(FMeasuredAcross->text().toStdString());
    const TFieldValue Along = ParseLengthText(FMeasuredAlong->text().toStdString());
    const TFieldValue XScale =
        Across.Accepted() ? ComposeCorrection(FOptions.XScale, TestLineAcrossUm, Across.Value)
                          : Across;
    const TFieldValue YScale =
        Along.Accepted() ? ComposeCorrection(FOptions.YScale, TestLineAlongUm, Along.Value) : Along;
    ShowReason(FMeasuredAcrossReason, XScale);
    ShowReason(FMeasuredAlongReason, YScale);
    if (!XScale.Accepted() || !YScale.Accepted())
        return;
    TPrintOptions Options = FOptions;
    Options.XScale = XScale.Value;
    Options.YScale = YScale.Value;
    Change(Options);
    // The lengths belong to the page printed with the old correction: used once, they go.
    FMeasuredAcross->clear();
    FMeasuredAlong->clear();
    // Refills the correction fields with the new values and hides the reasons still shown.
    ShowOptions();
}
