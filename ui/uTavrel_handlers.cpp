// SPDX-License-Identifier: MIT
#include "ui/uTavrel.h"

#include "core/settings_files.h"
#include "platform/open_picture.h"
#include "platform/print_bitmap.h"

#include <QFileInfo>

std::string TForm2::BitmapPath() const {
    return FBitmapPath.toStdString();
}

void TForm2::ShowStatus() {
    Label1->setText(QString::fromStdString(Calibration.StatusText));
    ExactStrip->setText(QString::fromStdString(ExactStatusText(Calibration)));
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

void TForm2::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int AX, int AY) {
    Timer1Timer();
    switch (Calibration.MarkColumn(AX)) {
    case msFirst:
        ShowStatus();
        Shape1->move(MarkerLeft(Image1->x(), AX), MarkerTop(Image1->y(), AY, Shape1->height()));
        Shape1->show();
        Timer5->setEnabled(true);
        break;
    case msSecond:
        UpdateCalibration();
        Shape2->move(MarkerLeft(Image1->x(), AX), MarkerTop(Image1->y(), AY, Shape2->height()));
        Shape2->show();
        Timer6->setEnabled(true);
        SetStage(2);
        break;
    case msNone:
        break;
    }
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
