// SPDX-License-Identifier: MIT
#include "ui/uTavrel.h"

#include "core/board_scale.h"
#include "core/calibration_view.h"
#include "core/settings_files.h"
#include "platform/controls/application.h"
#include "platform/marking/feature_snap.h"
#include "platform/pictures/open_picture.h"
#include "platform/printing/artwork_print.h"
#include "platform/printing/print_bitmap.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Divides a mark's column and row by MilliPerPixel, undoing the AX * MilliPerPixel that builds
// marks from clicks; a click at pixel column 120 is stored as 120 * MilliPerPixel and comes back
// here as 120.0.
TPicturePoint PicturePoint(const TPointMark &AMark) {
    return {double(AMark.Column) / MilliPerPixel, double(AMark.Row) / MilliPerPixel};
}

// The row of pads from AFirst to ASecond where AFit asks for one and there is one; otherwise the
// two marks alone.
TRowFit RowOrMarks(const QImage &APicture, const TPointMark &AFirst, const TPointMark &ASecond,
                   bool AFit) {
    // Both ends are converted once, so the fit and the fallback work from the same points.
    const TPicturePoint First = PicturePoint(AFirst), Second = PicturePoint(ASecond);
    // With AFit false (Shift held), the fit is skipped. When FitRowInPicture finds no row, control
    // falls through to the two marks alone.
    if (AFit)
        if (const std::optional<TRowFit> Row = FitRowInPicture(APicture, First, Second))
            return *Row;
    // Uncertainties get the same scaling as the points, so MarksAlone receives everything in
    // pixels.
    const auto Uncertainty = [](const TPointMark &AMark) {
        return TPicturePoint{double(AMark.ColumnUncertainty) / MilliPerPixel,
                             double(AMark.RowUncertainty) / MilliPerPixel};
    };
    return MarksAlone(First, Second, Uncertainty(AFirst), Uncertainty(ASecond));
}

// Starts with a space because it is appended to reasons that end in a full stop.
const QString ChooseCopperHint =
    QStringLiteral(" Mark two pads (each mark takes its pad's colour) or choose the copper "
                   "colours with Copper colours... (Ctrl+K in the window).");
// The reason the print dialog shows for a capture opened without stored copper colours.
const QString NoCopperReason =
    QStringLiteral("its calibration file names no copper colours.") + ChooseCopperHint;

} // namespace

// Before any capture opens this is empty, and the calibration reads and writes then use the file
// kept for the empty path.
std::string TForm2::BitmapPath() const {
    return FBitmapPath.toStdString();
}

// Only displays: nothing is written here. The marker lines are moved even while hidden, so they
// already stand in place when shown. Mark down is enabled together with Print.
void TForm2::ShowCalibration() {
    const TCalibrationView View = CalibrationView(Calibration, FUnsaved);
    Label1->setText(QString::fromStdString(View.StatusLine));
    ExactStrip->setText(QString::fromStdString(View.Strip));
    // The tooltip repeats the whole text for a strip too narrow to show it all.
    ExactStrip->setToolTip(ExactStrip->text());
    Shape1->move(MarkerLeft(Image1->x(), Calibration.FX1), Shape1->y());
    Shape2->move(MarkerLeft(Image1->x(), Calibration.FX2), Shape2->y());
    Shape1->setVisible(View.FirstMarkerShown);
    Shape2->setVisible(View.SecondMarkerShown);
    Button2->setEnabled(View.PrintEnabled);
    MarkDownItem->setEnabled(View.PrintEnabled);
}

// A reference equal to the preset button's value is named in mils, so FButtonMils 300 gives "300
// mils". Any other reference, such as one typed, goes through LengthText.
QString TForm2::ReferenceForHint() const {
    const TLength Reference = Calibration.Reference();
    return Reference == MilsLength(Calibration.FButtonMils)
               ? QString::number(Calibration.FButtonMils) + QStringLiteral(" mils")
               : QString::fromStdString(LengthText(Reference));
}

// Recomputes, writes beside the capture, then shows. A write that succeeds clears FUnsaved. A
// failure is reported only when the state passes from saved to unsaved.
void TForm2::UpdateCalibration() {
    Calibration.UpdateFigures();
    std::optional<QString> NotSaved;
    try {
        WriteCalibration(FProgramSettingsFile, BitmapPath(), Calibration);
        FUnsaved = false;
    } catch (const EWriteError &AError) {
        // Said once per capture; the strip keeps saying it while it lasts.
        if (!FUnsaved)
            NotSaved = QString::fromStdString(CalibrationNotSavedText(AError));
        FUnsaved = true;
    }
    ShowCalibration();
    // Raised after ShowCalibration, so the strip already tells of the unsaved state while the
    // message is up.
    if (NotSaved)
        TApplication::ShowException(*NotSaved);
}

// Runs on Cancel as well. The dialog's result decides whether a new capture replaces the current
// one, and the calibration is read again in both cases.
void TForm2::Button1Click() {
    const bool Confirmed = OpenPictureDialog1->Execute();
    if (Confirmed) {
        const std::optional<QImage> Picture = OpenPictureFile(this, OpenPictureDialog1->FileName());
        // Cancelled: the window stays as it was.
        if (!Picture)
            return;
        Image1->setPicture(*Picture);
        // Set only once the picture has loaded, so BitmapPath, the title and the reads below all
        // name the new capture.
        FBitmapPath = OpenPictureDialog1->FileName();
        setWindowTitle(CaptureName() + QStringLiteral(" - Tavrel"));
        // A new capture is marked after a reference is chosen for it; a check does not carry
        // over.
        FMarking = false;
        FUnsaved = false;
        FFirstMark.reset();
        FMarkingDown = false;
        FFirstDown.reset();
        DismissCheck();
        // Stored marks show across the middle of the picture area until a click places them.
        const int Top = MarkerTop(0, ScrollBox1->viewport()->height() / 2, Shape1->height());
        Shape1->move(Shape1->x(), Top);
        Shape2->move(Shape2->x(), Top);
    }
    // Sizes the image to its picture whether or not a new file opened.
    Image1->resize(Image1->picture().size());
    // Re-reading the file would throw away the only copy of a calibration it could not take.
    if (!Confirmed && FUnsaved)
        return;
    // The previous capture's pad colour must not feed this capture's copper.
    FFirstMarkColour.reset();
    // With no stored copper, the print dialog gets empty colours and NoCopperReason.
    SetCopper(ReadCopper(FProgramSettingsFile, BitmapPath()).value_or(TColours()), NoCopperReason);
    const TStoredCalibration Stored = ReadCalibration(FProgramSettingsFile, BitmapPath());
    RestoreCalibration(Calibration, Stored);
    // The item is ticked only when a stored row fit exists and is diagonal.
    DiagonalItem->setChecked(Stored.AcrossFit && Stored.AcrossFit->Diagonal);
    // A first mark may lie in column 0: the stored reference alone decides. Without one, nothing
    // of the previous bitmap's scale may stay in force for Print or the status line.
    if (Calibration.FButtonMils > 0) {
        // Writes the restored calibration back and shows it, then moves to the same stage the
        // second mark reaches.
        UpdateCalibration();
        SetStage(2);
    } else {
        // Timer3 then shows the "Select distance" balloon and moves to stage 1.
        Calibration.ClearResolution();
        ShowCalibration();
        Timer3->setEnabled(true);
    }
}

// Empty before any capture has opened.
QString TForm2::CaptureName() const {
    return QFileInfo(FBitmapPath).fileName();
}

// Does nothing until a resolution is in force. The printer resolution comes from the calibration,
// so a typed value is used even if its save failed.
void TForm2::Button2Click() {
    const std::optional<TBitmapResolution> Resolution = Calibration.ResolutionInForce();
    if (!Resolution)
        return;
    PrinterSetupDialog1->Printer().SetDocumentName(CaptureName());
    PrintBitmap(*PrinterSetupDialog1, Image1->picture(), Calibration.FPrinterDpi, *Resolution);
}

// The sender's tag carries the preset reference.
void TForm2::Button3Click(QObject *ASender) {
    Calibration.ChooseReference(qobject_cast<TSpeedButton *>(ASender)->tag());
    ReferenceChosen();
}

// Common to every way of choosing a reference. FMarking lets the loupe show, a half-done mark down
// is dropped, and Timer4 brings the first-point balloon.
void TForm2::ReferenceChosen() {
    FMarking = true;
    FMarkingDown = false;
    DismissCheck();
    ShowCalibration();
    Timer4->setEnabled(true);
}

// The dialog opens with the current reference. Cancel changes nothing.
void TForm2::TypeReferenceClick() {
    const std::optional<TLength> Length = ReferenceDialog->Execute(Calibration.Reference());
    if (!Length)
        return;
    Calibration.ChooseReferenceLength(*Length);
    // No preset is the reference now.
    for (TSpeedButton *Button :
         {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5})
        Button->setChecked(false);
    ReferenceChosen();
}

// Needs an estimate of the resolution first. The status line is replaced by the mark-down
// instructions until ShowCalibration rewrites it.
void TForm2::MarkDownClick() {
    if (!Calibration.Estimate())
        return;
    FMarkingDown = true;
    FFirstDown.reset();
    DismissCheck();
    Label1->setText(QStringLiteral("Mark down: the first pad of a column, then the pad %1 below it")
                        .arg(ReferenceForHint()));
}

// A snapped feature gives its exact centre and uncertainty. A plain click gives the pixel scaled
// by MilliPerPixel, with a whole pixel's uncertainty.
void TForm2::MarkDown(const std::optional<TFeatureCentre> &AFeature, bool AFit, int AX, int AY) {
    const TPointMark Point = AFeature
                                 ? TPointMark{AFeature->Column, AFeature->Row,
                                              AFeature->ColumnUncertainty, AFeature->RowUncertainty}
                                 : TPointMark{AX * MilliPerPixel, AY * MilliPerPixel,
                                              WholePixelUncertainty, WholePixelUncertainty};
    if (!FFirstDown) {
        FFirstDown = Point;
        Label1->setText(QStringLiteral("Mark down: the pad %1 below").arg(ReferenceForHint()));
        return;
    }
    // The same row fit is used down a column: it fits whatever direction lies between the two
    // marks.
    const TRowFit Column = RowOrMarks(Image1->picture(), *FFirstDown, Point, AFit);
    // Marking down ends on the second click whatever the outcome, so a third click marks normally.
    FMarkingDown = false;
    FFirstDown.reset();
    // Two clicks on the same spot give a zero length and change nothing.
    if (Column.Length == 0)
        return;
    // Works on a copy so the calibration in force survives a refusal.
    TCalibration Changed = Calibration;
    Changed.SetDown({Column, Calibration.Reference()});
    // On refusal, ShowCalibration puts back the status line that the mark-down text replaced.
    if (!TakeCalibration(Changed, QStringLiteral("Not taken: at the resolution this column gives "
                                                 "down, the diagonal reference's part down alone "
                                                 "is as long as the reference. Check the "
                                                 "reference and mark down again.")))
        ShowCalibration();
}

// Refuses only a change that would lose an existing resolution. A calibration without one may be
// replaced by another without one.
bool TForm2::TakeCalibration(TCalibration AChanged, const QString &AWhyNot) {
    AChanged.UpdateFigures();
    // Compared after AChanged.UpdateFigures, so the test sees the figures the change would really
    // give.
    if (Calibration.ResolutionInForce() && !AChanged.ResolutionInForce()) {
        TApplication::ShowWarning(AWhyNot);
        return false;
    }
    Calibration = std::move(AChanged);
    UpdateCalibration();
    return true;
}

// The item has already toggled when this runs. On refusal, the tick is put back so it matches the
// calibration.
void TForm2::DiagonalClick() {
    const bool Diagonal = DiagonalItem->isChecked();
    if (!Calibration.FAcrossFit) {
        // Plain columns keep no rows to measure along: the choice counts from the next marks.
        if (Diagonal && Calibration.FX2 != 0)
            Label1->setText(QStringLiteral("Diagonal reference: choose the reference and mark "
                                           "its two ends again"));
        return;
    }
    TCalibration Changed = Calibration;
    Changed.FAcrossFit->Diagonal = Diagonal;
    // Two marks measured along their line are, level, their columns again.
    if (!Diagonal && Changed.FAcrossFit->Pitches == 0)
        Changed.FAcrossFit.reset();
    if (!TakeCalibration(Changed, QStringLiteral("Not taken: at the resolution measured down, the "
                                                 "diagonal's part down alone is as long as the "
                                                 "reference.")))
        DiagonalItem->setChecked(!Diagonal);
}

// Buttons 4 and 8 move the first mark one step left or right; 10 and 11 move the second.
void TForm2::Button4Click() {
    Nudge(Calibration.FX1, [this] { Calibration.NudgeX1(-1); });
}

void TForm2::Button8Click() {
    Nudge(Calibration.FX1, [this] { Calibration.NudgeX1(+1); });
}

void TForm2::Button10Click() {
    Nudge(Calibration.FX2, [this] { Calibration.NudgeX2(-1); });
}

void TForm2::Button11Click() {
    Nudge(Calibration.FX2, [this] { Calibration.NudgeX2(+1); });
}

// AMark is read before AStep runs, so the test sees the mark as it was.
void TForm2::Nudge(std::int32_t AMark, const std::function<void()> &AStep) {
    // Only a mark that is set can move: a nudge never makes one out of nothing.
    if (AMark == 0)
        return;
    AStep();
    UpdateCalibration();
}

// Reset deletes the calibration file instead of writing one. It also drops the copper and the
// first mark's colour, and the next two clicks mark afresh.
void TForm2::Button12Click() {
    Calibration.ClearMarks();
    // The next clicks mark again, so the loupe shows what they will take.
    FMarking = true;
    FMarkingDown = false;
    ShowCalibration();
    DeleteCalibration(BitmapPath());
    FFirstMarkColour.reset();
    SetCopper({}, QStringLiteral("Reset forgot its copper colours.") + ChooseCopperHint);
}

// Hands the print dialog the picture, the colours, the reason and a callback, so its copper button
// reaches ChooseCopper.
void TForm2::SetCopper(const TColours &AColours, const QString &AWhyNone) {
    FCopper = AColours;
    FWhyNoCopper = AWhyNone;
    PrinterSetupDialog1->SetArtwork(&Image1->picture(), FCopper, FWhyNoCopper,
                                    [this](QWidget *AParent) { return ChooseCopper(AParent); });
}

// Without a picture there is nothing to pick from. The dialog is reparented so it opens over the
// caller's window, for example the print dialog, and is then returned to this form.
std::optional<TColours> TForm2::ChooseCopper(QWidget *AParent) {
    if (Image1->picture().isNull())
        return std::nullopt;
    CopperDialog->setParent(AParent, CopperDialog->windowFlags());
    const std::optional<TColours> Chosen = CopperDialog->Execute(Image1->picture(), FCopper);
    CopperDialog->setParent(this, CopperDialog->windowFlags());
    if (!Chosen)
        return std::nullopt;
    SetCopper(*Chosen, QStringLiteral("no colour is ticked in Copper colours... (Ctrl+K in the "
                                      "window)."));
    // The colours are already in force through SetCopper before they are written.
    WriteCopper(FProgramSettingsFile, BitmapPath(), *Chosen);
    return Chosen;
}

void TForm2::CopperClick() {
    ChooseCopper(this);
}

// Picks a value for the "other" preset. Its caption is turned into the reference the button's tag
// holds.
void TForm2::N5001Click(QObject *ASender) {
    const QString Caption = qobject_cast<TMenuItem *>(ASender)->text();
    SpeedButton4->setCaption(Caption);
    SpeedButton4->setTag(ReferenceFromCaption(Caption.toStdString()));
    // The value picked is the reference at once, as the button shows it down.
    SpeedButton4->PutDown();
    Calibration.ChooseReference(SpeedButton4->tag());
    ReferenceChosen();
}

// Hides the balloon first. Ctrl+click checks a distance and touches no mark. Otherwise mark down,
// if under way, takes the click before normal marking.
void TForm2::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers AShift, int AX, int AY) {
    Timer1Timer();
    if (AShift & Qt::ControlModifier) {
        CheckPoint(AShift, AX, AY);
        return;
    }
    // A plain click puts a checked distance away; where it marks, it still marks.
    DismissCheck();
    if (FMarkingDown) {
        MarkDown(FeatureAt(AShift, AX, AY), !(AShift & Qt::ShiftModifier), AX, AY);
        return;
    }
    // Snaps to a pad only while a mark is unset. With both marks set, a click moves a mark by its
    // column.
    const std::optional<TFeatureCentre> Feature =
        Calibration.FX1 == 0 || Calibration.FX2 == 0 ? FeatureAt(AShift, AX, AY) : std::nullopt;
    const TMarkStep Step = Feature
                               ? Calibration.MarkExact(Feature->Column, Feature->ColumnUncertainty)
                               : Calibration.MarkColumn(AX);
    const TPointMark Marked = Feature
                                  ? TPointMark{Feature->Column, Feature->Row,
                                               Feature->ColumnUncertainty, Feature->RowUncertainty}
                                  : TPointMark{AX * MilliPerPixel, AY * MilliPerPixel,
                                               WholePixelUncertainty, WholePixelUncertainty};
    switch (Step) {
    case msFirst:
        // Remembered so the second mark can add this pad's colour to the copper.
        FFirstMarkColour = Feature ? FeatureColour(Image1->picture(), *Feature) : std::nullopt;
        FFirstMark = Marked;
        Shape1->move(Shape1->x(), MarkerTop(Image1->y(), AY, Shape1->height()));
        // A second mark read from the file makes this one complete the calibration.
        if (Calibration.FX2 != 0)
            UpdateCalibration();
        else
            ShowCalibration();
        // Timer5 brings the second-point balloon.
        Timer5->setEnabled(true);
        break;
    case msSecond: {
        Shape2->move(Shape2->x(), MarkerTop(Image1->y(), AY, Shape2->height()));
        // Shift asks for the plain columns: no row either. A diagonal is measured along its
        // line, row or not.
        if (FFirstMark && DiagonalItem->isChecked()) {
            TRowFit Line =
                RowOrMarks(Image1->picture(), *FFirstMark, Marked, !(AShift & Qt::ShiftModifier));
            Line.Diagonal = true;
            // A zero-length line leaves the marked columns as the calibration.
            if (Line.Length > 0)
                Calibration.ApplyRowFit(Line);
        } else if (FFirstMark && !(AShift & Qt::ShiftModifier)) {
            // Level marks take a row fit only when one is found; otherwise the plain columns
            // stand.
            if (const std::optional<TRowFit> Fit = FitRowInPicture(
                    Image1->picture(), PicturePoint(*FFirstMark), PicturePoint(Marked)))
                Calibration.ApplyRowFit(*Fit);
        }
        // Cleared so the next pair of marks starts without a first point.
        FFirstMark.reset();
        // The pads the marks snapped to give the copper, unless the capture has its own.
        TColours Snapped;
        // At most two colours, without repeats. Two pads of the same colour give one entry, and
        // unsnapped marks give none.
        for (const std::optional<std::uint32_t> &Colour :
             {FFirstMarkColour,
              Feature ? FeatureColour(Image1->picture(), *Feature) : std::nullopt})
            if (Colour && std::find(Snapped.begin(), Snapped.end(), *Colour) == Snapped.end())
                Snapped.push_back(*Colour);
        // Saved before the copper, so the !FUnsaved test below sees the result of this very write.
        UpdateCalibration();
        Timer6->setEnabled(true);
        SetStage(2);
        // Both marks are set, so marking has ended.
        Loupe->hide();
        // Copper already known for the capture is kept.
        if (FCopper.empty()) {
            SetCopper(Snapped, QStringLiteral("the marks were not placed on pads, so no pad "
                                              "told which colours are copper.") +
                                   ChooseCopperHint);
            // Where the calibration could not be kept, the copper stays for this run alone.
            if (!Snapped.empty() && !FUnsaved)
                WriteCopper(FProgramSettingsFile, BitmapPath(), Snapped);
        }
        break;
    }
    case msNoReference:
        ShowCalibration();
        break;
    case msNone:
        break;
    }
}

// Never without a picture. True while marking down, or from a reference choice until both marks
// are set.
bool TForm2::Marking() const {
    return !Image1->picture().isNull() &&
           (FMarkingDown || (FMarking && (Calibration.FX1 == 0 || Calibration.FX2 == 0)));
}

// Shift asks for no snapping. The snap also gets the viewport's width.
std::optional<TFeatureCentre> TForm2::FeatureAt(Qt::KeyboardModifiers AShift, int AX,
                                                int AY) const {
    if (AShift & Qt::ShiftModifier)
        return std::nullopt;
    return SnapToFeature(Image1->picture(), QPoint(AX, AY), ScrollBox1->viewport()->width());
}

void TForm2::Image1MouseMove(Qt::KeyboardModifiers AShift, int AX, int AY) {
    if (!Marking()) {
        Loupe->hide();
        return;
    }
    // The point is mapped into the scroll box, so the loupe is placed over the visible area. Its
    // last argument snaps unless Shift is held, as FeatureAt does.
    Loupe->Follow(Image1->picture(), QPoint(AX, AY), Image1->mapTo(ScrollBox1, QPoint(AX, AY)),
                  ScrollBox1->viewport()->width(), !(AShift & Qt::ShiftModifier));
}

void TForm2::Image1MouseLeave() {
    Loupe->hide();
}

// The first Ctrl+click stores a point; the second measures. Without a board scale nothing is
// stored, so the pair starts again once calibrated.
void TForm2::CheckPoint(Qt::KeyboardModifiers AShift, int AX, int AY) {
    const std::optional<TFeatureCentre> Feature = FeatureAt(AShift, AX, AY);
    const TPointMark Point = Feature
                                 ? TPointMark{Feature->Column, Feature->Row,
                                              Feature->ColumnUncertainty, Feature->RowUncertainty}
                                 : TPointMark{AX * MilliPerPixel, AY * MilliPerPixel,
                                              WholePixelUncertainty, WholePixelUncertainty};
    const std::optional<TBoardScale> Scale = BoardScaleOf(Calibration);
    QString Text;
    if (!Scale) {
        Text = QStringLiteral("To check a distance, calibrate first: mark two points a known "
                              "distance apart.");
    } else if (!FCheckFrom) {
        FCheckFrom = Point;
        Text = QStringLiteral("Check from %1 , %2: Ctrl+click the second point.")
                   .arg(QString::fromStdString(MilliText(Point.Column)),
                        QString::fromStdString(MilliText(Point.Row)));
    } else if (const std::optional<TDistanceCheck> Check =
                   CheckDistance(*Scale, *std::exchange(FCheckFrom, std::nullopt), Point)) {
        Text = QString::fromStdString(MeasuredLengthText("across", Check->Across) + "\r" +
                                      MeasuredLengthText("down", Check->Down) + "\r" +
                                      MeasuredLengthText("direct", Check->Direct) + "\r(" +
                                      DistanceCheckNote(*Scale) + ")");
    }
    CheckLabel->setText(Text);
    // Kept 4 pixels in from the viewport's left and bottom edges.
    CheckLabel->move(4, ScrollBox1->viewport()->height() - CheckLabel->height() - 4);
    CheckLabel->show();
    // Raised so the picture does not cover it.
    CheckLabel->raise();
}

void TForm2::DismissCheck() {
    FCheckFrom.reset();
    CheckLabel->hide();
}

// Text that does not convert puts 600 in force and drops any pending save. A valid number becomes
// pending, and each key restarts the pause, so the save comes PrinterDpiPauseMs after the last
// key.
void TForm2::Edit1KeyUp() {
    try {
        Calibration.FPrinterDpi = ParseIntegerText(Edit1->text().toStdString());
    } catch (const EConvertError &) {
        Calibration.FPrinterDpi = 600;
        FPrinterDpiToSave.reset();
        FPrinterDpiPause->stop();
        return;
    }
    FPrinterDpiToSave = Calibration.FPrinterDpi;
    FPrinterDpiPause->start();
}

// A failed save loses only the saving: the typed resolution stays in force for this run, so the
// next print keeps the scale the box shows. A lock that another program never lets go would
// fail every save alike, so a failure is reported once until a save succeeds.
void TForm2::SavePrinterDpi() {
    // Stops the pause, so a save on Enter or focus loss is not repeated when the timer fires.
    FPrinterDpiPause->stop();
    // Nothing pending, or the value already saved (600 typed while 600 is stored): no write.
    if (!FPrinterDpiToSave || *FPrinterDpiToSave == FSavedPrinterDpi)
        return;
    try {
        WritePrinterDpi(FProgramSettingsFile, *FPrinterDpiToSave);
    } catch (const EWriteError &AError) {
        const QString Failure = QString::fromStdString(AError.what());
        // The new failure text replaces the last one. If they match, it is swallowed; a different
        // failure is rethrown to be reported.
        if (Failure == std::exchange(FPrinterDpiFailure, Failure))
            return;
        throw;
    }
    // After a success, the saved value moves on and the pending value and last failure are
    // cleared.
    FSavedPrinterDpi = *std::exchange(FPrinterDpiToSave, std::nullopt);
    FPrinterDpiFailure.clear();
}
