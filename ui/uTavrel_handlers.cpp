// SPDX-License-Identifier: MIT
#include "ui/uTavrel.h"

#include "core/settings_files.h"
#include "platform/feature_snap.h"
#include "platform/open_picture.h"
#include "platform/print_bitmap.h"

#include <QFileInfo>

std::string TForm2::BitmapPath() const {
    return FBitmapPath.toStdString();
}

void TForm2::ShowStatus() {
    Label1->setText(QString::fromStdString(Calibration.StatusText));
    ExactStrip->setText(QString::fromStdString(ExactStatusText(Calibration)));
    // The hint may run past a narrow window's edge: the whole line stays readable here.
    ExactStrip->setToolTip(ExactStrip->text());
}

QString TForm2::ReferenceForHint() const {
    const TLength Reference = Calibration.Reference();
    return Reference == MilsLength(Calibration.FButtonMils)
               ? QString::number(Calibration.FButtonMils) + QStringLiteral(" mils")
               : QString::fromStdString(LengthText(Reference));
}

void TForm2::UpdateCalibration() {
    Calibration.Recompute();
    ShowStatus();
    Shape1->move(MarkerLeft(Image1->x(), Calibration.FX1), Shape1->y());
    Shape2->move(MarkerLeft(Image1->x(), Calibration.FX2), Shape2->y());
    WriteCalibration(FProgramSettingsFile, BitmapPath(), Calibration);
}

void TForm2::Button1Click() {
    if (OpenPictureDialog1->Execute()) {
        const std::optional<QImage> Picture = OpenPictureFile(this, OpenPictureDialog1->FileName());
        // Cancelled: the window stays as it was.
        if (!Picture)
            return;
        Image1->setPicture(*Picture);
        FBitmapPath = OpenPictureDialog1->FileName();
        setWindowTitle(CaptureName() + QStringLiteral(" - Tavrel"));
        // A new capture is marked after a reference is chosen for it; a check does not carry
        // over.
        FMarking = false;
        DismissCheck();
    }
    Image1->resize(Image1->picture().size());
    const TStoredCalibration Stored = ReadCalibration(FProgramSettingsFile, BitmapPath());
    Calibration.SetStored(Stored.X1Milli, Stored.X2Milli, Stored.ButtonMils, Stored.Reference);
    // A first mark may lie in column 0: the stored reference alone decides. Without one, nothing
    // of the previous bitmap's scale may stay in force for Print or the status line.
    if (Calibration.FButtonMils > 0) {
        UpdateCalibration();
        SetStage(2);
    } else {
        Calibration.ClearResolution();
        ShowStatus();
        Timer3->setEnabled(true);
    }
}

QString TForm2::CaptureName() const {
    return QFileInfo(FBitmapPath).fileName();
}

void TForm2::Button2Click() {
    PrinterSetupDialog1->Printer().SetDocumentName(CaptureName());
    PrintBitmap(*PrinterSetupDialog1, Image1->picture(), Calibration.FPrinterDpi,
                Calibration.Resolution());
}

void TForm2::Button3Click(QObject *ASender) {
    Calibration.ChooseReference(qobject_cast<TSpeedButton *>(ASender)->tag());
    ReferenceChosen();
}

void TForm2::ReferenceChosen() {
    FMarking = true;
    DismissCheck();
    ShowStatus();
    Shape1->hide();
    Shape2->hide();
    Timer4->setEnabled(true);
}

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

void TForm2::Button4Click() {
    Calibration.NudgeX1(-1);
    UpdateCalibration();
}

void TForm2::Button8Click() {
    Calibration.NudgeX1(+1);
    UpdateCalibration();
}

void TForm2::Button10Click() {
    Calibration.NudgeX2(-1);
    UpdateCalibration();
}

void TForm2::Button11Click() {
    Calibration.NudgeX2(+1);
    UpdateCalibration();
}

void TForm2::Button12Click() {
    Calibration.ClearMarks();
    // The next clicks mark again, so the loupe shows what they will take.
    FMarking = true;
    ShowStatus();
    Shape1->hide();
    Shape2->hide();
    DeleteCalibration(BitmapPath());
}

void TForm2::N5001Click(QObject *ASender) {
    const QString Caption = qobject_cast<TMenuItem *>(ASender)->text();
    SpeedButton4->setCaption(Caption);
    SpeedButton4->setTag(ReferenceFromCaption(Caption.toStdString()));
}

void TForm2::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers AShift, int AX, int AY) {
    Timer1Timer();
    if (AShift & Qt::ControlModifier) {
        CheckPoint(AShift, AX, AY);
        return;
    }
    // A plain click puts a checked distance away; where it marks, it still marks.
    DismissCheck();
    const std::optional<TFeatureCentre> Feature =
        Calibration.FX1 == 0 || Calibration.FX2 == 0 ? FeatureAt(AShift, AX, AY) : std::nullopt;
    const TMarkStep Step = Feature
                               ? Calibration.MarkExact(Feature->Column, Feature->ColumnUncertainty)
                               : Calibration.MarkColumn(AX);
    switch (Step) {
    case msFirst:
        ShowStatus();
        Shape1->move(MarkerLeft(Image1->x(), Calibration.FX1),
                     MarkerTop(Image1->y(), AY, Shape1->height()));
        Shape1->show();
        Timer5->setEnabled(true);
        break;
    case msSecond:
        UpdateCalibration();
        Shape2->move(MarkerLeft(Image1->x(), Calibration.FX2),
                     MarkerTop(Image1->y(), AY, Shape2->height()));
        Shape2->show();
        Timer6->setEnabled(true);
        SetStage(2);
        Loupe->hide();
        break;
    case msNone:
        break;
    }
}

bool TForm2::Marking() const {
    return FMarking && !Image1->picture().isNull() &&
           (Calibration.FX1 == 0 || Calibration.FX2 == 0);
}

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
    Loupe->Follow(Image1->picture(), QPoint(AX, AY), Image1->mapTo(ScrollBox1, QPoint(AX, AY)),
                  ScrollBox1->viewport()->width(), !(AShift & Qt::ShiftModifier));
}

void TForm2::Image1MouseLeave() {
    Loupe->hide();
}

void TForm2::CheckPoint(Qt::KeyboardModifiers AShift, int AX, int AY) {
    const std::optional<TFeatureCentre> Feature = FeatureAt(AShift, AX, AY);
    const TPointMark Point = Feature
                                 ? TPointMark{Feature->Column, Feature->Row,
                                              Feature->ColumnUncertainty, Feature->RowUncertainty}
                                 : TPointMark{AX * MilliPerPixel, AY * MilliPerPixel,
                                              WholePixelUncertainty, WholePixelUncertainty};
    const std::optional<TResolutionEstimate> Estimate = Calibration.Estimate();
    QString Text;
    if (!Estimate) {
        Text = QStringLiteral("To check a distance, calibrate first: mark two points a known "
                              "distance apart.");
    } else if (!FCheckFrom) {
        FCheckFrom = Point;
        Text = QStringLiteral("Check from %1 , %2: Ctrl+click the second point.")
                   .arg(QString::fromStdString(MilliText(Point.Column)),
                        QString::fromStdString(MilliText(Point.Row)));
    } else if (const std::optional<TDistanceCheck> Check =
                   CheckDistance(*Estimate, *std::exchange(FCheckFrom, std::nullopt), Point)) {
        Text = QString::fromStdString(MeasuredLengthText("across", Check->Across) + "\r" +
                                      MeasuredLengthText("down", Check->Down) + "\r" +
                                      MeasuredLengthText("direct", Check->Direct) + "\r(" +
                                      SquarePixelsNote + ")");
    }
    CheckLabel->setText(Text);
    CheckLabel->move(4, ScrollBox1->viewport()->height() - CheckLabel->height() - 4);
    CheckLabel->show();
    CheckLabel->raise();
}

void TForm2::DismissCheck() {
    FCheckFrom.reset();
    CheckLabel->hide();
}

void TForm2::Edit1KeyUp() {
    try {
        Calibration.FPrinterDpi = ParseIntegerText(Edit1->text().toStdString());
    } catch (const EConvertError &) {
        Calibration.FPrinterDpi = 600;
        return;
    }
    // A failed save loses only the saving: the typed resolution stays in force for this run,
    // so the next print keeps the scale the box shows.
    try {
        WritePrinterDpi(FProgramSettingsFile, Calibration.FPrinterDpi);
    } catch (const EWriteError &) {
    }
}
