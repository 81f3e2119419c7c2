// SPDX-License-Identifier: MIT
// A calibration from a whole row of pads, through the window: two clicks on the end pads, the
// fit in the strip, the print at true size, the fit read back from the calibration file.

#include "tests/ui/capture_fixture.h"

#include "tests/platform/print_output_check.h"
#include "tools/row_capture.h"

#include <QPrinter>

#include <cmath>
#include <random>
#include <vector>

namespace {

class RowFitTest : public TCaptureFormTest {
protected:
    struct TBoard {
        rowcapture::TScan Scan;
        double Pitch; // mils
        int Pads;
    };

    void Open(const TBoard &ABoard, bool AColumnToo = false) {
        const double Diameter = 6 * 1000 / ABoard.Scan.AcrossPixelsPerInch;
        std::vector<rowcapture::TRoundPad> Pads =
            rowcapture::PadRow(0, 0, ABoard.Pitch, ABoard.Pads, Diameter, Diameter * 0.4);
        if (AColumnToo)
            for (const rowcapture::TRoundPad &Pad :
                 rowcapture::PadRow(0, ABoard.Pitch, ABoard.Pitch, ABoard.Pads - 1, Diameter,
                                    Diameter * 0.4, true))
                Pads.push_back(Pad);
        OpenPads(Pads, ABoard.Scan);
    }

    void OpenPads(const std::vector<rowcapture::TRoundPad> &APads, const rowcapture::TScan &AScan) {
        OpenCapture(rowcapture::DrawPads(APads, AScan), QStringLiteral("row.bmp"));
    }

    // The printed size of the capture over its true size.
    QSizeF PrintedOverTrueSize(double ATrueAcross, double ATrueDown) {
        const QString Pdf = TempPath(QStringLiteral("row.pdf"));
        ChoosePdfFile(Pdf);
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        EXPECT_TRUE(Reports.empty());
        const std::vector<QSizeF> Sizes = DrawnImageSizes(Pdf);
        QFile::remove(Pdf);
        if (Sizes.size() != 1)
            return {};
        const QSize Picture = Form->Image1->picture().size();
        return {Sizes[0].width() / 72 / (Picture.width() / ATrueAcross),
                Sizes[0].height() / 72 / (Picture.height() / ATrueDown)};
    }

    // The printed width of the capture over its true width.
    double PrintedOverTrue(double ATruePixelsPerInch) {
        return PrintedOverTrueSize(ATruePixelsPerInch, ATruePixelsPerInch).width();
    }
};

// 6 px drilled pads at 96.4 px/in, hard-edged: neither end pad can be snapped alone, yet the row
// between them gives the scale, whatever the board's placement on the pixel grid and wherever
// within 1.5 px of the centres the clicks land.
TEST_F(RowFitTest, AHardEdgedRowOfSmallDrilledPadsPrintsAtTrueSize) {
    std::mt19937 Random(35);
    std::uniform_real_distribution<double> Placement(0, 1), ClickOff(-1.5, 1.5);
    int WithinATenthPercent = 0;
    for (int Round = 0; Round < 10; ++Round) {
        SCOPED_TRACE(Round);
        CreateForm();
        Form->Edit1->setText(QStringLiteral("4800"));
        Form->Edit1KeyUp();
        TBoard Board{{}, 100, 21};
        Board.Scan.AcrossPixelsPerInch = Board.Scan.DownPixelsPerInch = 96.4;
        Board.Scan.Edges = padcapture::ekHard;
        Board.Scan.OriginColumn = 20 + Placement(Random);
        Board.Scan.OriginRow = 30 + Placement(Random);
        Board.Scan.Width = 260;
        Board.Scan.Height = 60;
        Open(Board);
        TypeReference(QStringLiteral("2000 mil"));
        const rowcapture::TPixelPosition First = rowcapture::PixelOf(0, 0, Board.Scan);
        const rowcapture::TPixelPosition Last = rowcapture::PixelOf(2000, 0, Board.Scan);
        Click(First.Column + ClickOff(Random), First.Row + ClickOff(Random));
        Click(Last.Column + ClickOff(Random), Last.Row + ClickOff(Random));
        ASSERT_TRUE(Form->Calibration.FAcrossFit);
        EXPECT_EQ(Form->Calibration.FAcrossFit->Pitches, 20);
        EXPECT_TRUE(Form->ExactStrip->text().contains(QStringLiteral("21 pads fitted, largest "
                                                                     "residual ")))
            << Form->ExactStrip->text();
        const double Ratio = PrintedOverTrue(96.4);
        WithinATenthPercent += std::abs(Ratio - 1) <= 0.001;
    }
    EXPECT_GE(WithinATenthPercent, 9);
}

TEST_F(RowFitTest, AnAntiAliasedFortyPadRowPrintsWithinTwoHundredthsOfAPercent) {
    Form->Edit1->setText(QStringLiteral("4800"));
    Form->Edit1KeyUp();
    TBoard Board{{}, 100, 40};
    Board.Scan.AcrossPixelsPerInch = Board.Scan.DownPixelsPerInch = 96.4;
    Board.Scan.OriginColumn = 20.3;
    Board.Scan.OriginRow = 30.7;
    Board.Scan.Width = 420;
    Board.Scan.Height = 60;
    Open(Board);
    TypeReference(QStringLiteral("3.900 in"));
    const rowcapture::TPixelPosition First = rowcapture::PixelOf(0, 0, Board.Scan);
    const rowcapture::TPixelPosition Last = rowcapture::PixelOf(3900, 0, Board.Scan);
    Click(First.Column + 1.2, First.Row - 1.1);
    Click(Last.Column - 1.4, Last.Row + 0.8);
    ASSERT_TRUE(Form->Calibration.FAcrossFit);
    EXPECT_NEAR(PrintedOverTrue(96.4), 1, 0.0002);

    // Opened again, the calibration file gives the same fit and the same strip.
    const QString Strip = Form->ExactStrip->text();
    CreateForm();
    Form->OpenPictureDialog1->setNextFileName(TempPath(QStringLiteral("row.bmp")));
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Form->Calibration.FAcrossFit);
    EXPECT_EQ(Form->ExactStrip->text(), Strip);
}

// A capture whose pixels are 1 % taller than wide, calibrated across and then down (Ctrl+D),
// prints at true size on both axes; without the measurement down it would print 1 % tall.
TEST_F(RowFitTest, PixelsTallerThanWideCalibratedAcrossAndDownPrintTrueOnBothAxes) {
    Form->Edit1->setText(QStringLiteral("4800"));
    Form->Edit1KeyUp();
    TBoard Board{{}, 100, 21};
    Board.Scan.AcrossPixelsPerInch = 96.4;
    Board.Scan.DownPixelsPerInch = 96.4 * 1.01;
    Board.Scan.OriginColumn = 20.4;
    Board.Scan.OriginRow = 20.7;
    Board.Scan.Width = 240;
    Board.Scan.Height = 240;
    Open(Board, true);
    TypeReference(QStringLiteral("2000 mil"));
    const auto Corner = rowcapture::PixelOf(0, 0, Board.Scan);
    const auto Right = rowcapture::PixelOf(2000, 0, Board.Scan);
    const auto Bottom = rowcapture::PixelOf(0, 2000, Board.Scan);
    Click(Corner.Column + 1, Corner.Row - 1);
    Click(Right.Column - 1, Right.Row + 1);
    ASSERT_TRUE(Form->Calibration.FAcrossFit);
    const QSizeF Square = PrintedOverTrueSize(96.4, 96.4 * 1.01);
    EXPECT_NEAR(Square.height(), 1.01, 0.0005);

    ASSERT_TRUE(Form->MarkDownItem->isEnabled());
    Form->MarkDownItem->trigger();
    Click(Corner.Column - 1, Corner.Row + 1);
    Click(Bottom.Column + 1, Bottom.Row - 1);
    ASSERT_TRUE(Form->Calibration.FDown);
    EXPECT_EQ(Form->Calibration.FDown->Row.Pitches, 20);
    EXPECT_TRUE(Form->ExactStrip->text().contains(QStringLiteral("down / across 1.01")))
        << Form->ExactStrip->text();
    const QSizeF Both = PrintedOverTrueSize(96.4, 96.4 * 1.01);
    EXPECT_NEAR(Both.width(), 1, 0.0005);
    EXPECT_NEAR(Both.height(), 1, 0.0005);

    // Opened again, both measurements are back.
    CreateForm();
    Form->OpenPictureDialog1->setNextFileName(TempPath(QStringLiteral("row.bmp")));
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Form->Calibration.FDown);
    EXPECT_TRUE(Form->Calibration.FAcrossFit);
}

// A capture turned by a degree prints with its rows level: the row's skew is shown and the print
// turns the picture back.
TEST_F(RowFitTest, ATurnedCapturePrintsWithItsRowsLevel) {
    Form->Edit1->setText(QStringLiteral("4800"));
    Form->Edit1KeyUp();
    TBoard Board{{}, 100, 21};
    Board.Scan.AcrossPixelsPerInch = Board.Scan.DownPixelsPerInch = 96.4;
    Board.Scan.Degrees = 1;
    Board.Scan.OriginColumn = 20.4;
    Board.Scan.OriginRow = 20.7;
    Board.Scan.Width = 240;
    Board.Scan.Height = 60;
    Board.Scan.Edges = padcapture::ekHard;
    Open(Board);
    TypeReference(QStringLiteral("2000 mil"));
    const auto First = rowcapture::PixelOf(0, 0, Board.Scan);
    const auto Last = rowcapture::PixelOf(2000, 0, Board.Scan);
    Click(First.Column + 1, First.Row - 1);
    Click(Last.Column - 1, Last.Row + 1);
    ASSERT_TRUE(Form->Calibration.FAcrossFit);
    EXPECT_TRUE(Form->ExactStrip->text().contains(QStringLiteral("°, turned back in print")))
        << Form->ExactStrip->text();

    const QString Pdf = TempPath(QStringLiteral("turned.pdf"));
    ChoosePdfFile(Pdf);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    ASSERT_TRUE(Reports.empty());
    const std::vector<QTransform> Transforms = DrawnImageTransforms(Pdf);
    ASSERT_EQ(Transforms.size(), 1u);
    // The row's true centres, through the image's unit square (its first row at the top, y = 1)
    // to the page (y up).
    const QSize Picture = Form->Image1->picture().size();
    const auto OnPage = [&](const rowcapture::TPixelPosition &APixel) {
        return Transforms[0].map(QPointF((APixel.Column + 0.5) / Picture.width(),
                                         1 - (APixel.Row + 0.5) / Picture.height()));
    };
    const QPointF Along = OnPage(Last) - OnPage(First);
    EXPECT_NEAR(std::atan2(Along.y(), Along.x()) * 180 / M_PI, 0, 0.05);
    // Along the row the print keeps the true scale: 2 inches.
    EXPECT_NEAR(std::hypot(Along.x(), Along.y()) / 72, 2, 0.002);
}

// Shift asks for the plain columns: no row is fitted.
TEST_F(RowFitTest, ShiftMarksThePlainColumns) {
    TBoard Board{{}, 100, 21};
    Board.Scan.AcrossPixelsPerInch = Board.Scan.DownPixelsPerInch = 96.4;
    Board.Scan.OriginColumn = 20;
    Board.Scan.OriginRow = 30;
    Board.Scan.Width = 260;
    Board.Scan.Height = 60;
    Open(Board);
    TypeReference(QStringLiteral("2000 mil"));
    QTest::mouseClick(Form->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(21, 30));
    QTest::mouseClick(Form->Image1, Qt::LeftButton, Qt::ShiftModifier, QPoint(213, 31));
    EXPECT_FALSE(Form->Calibration.FAcrossFit);
    EXPECT_EQ(Form->Calibration.ExactX2(), 213'000);
    EXPECT_FALSE(Form->ExactStrip->text().contains(QStringLiteral("fitted")));
}

// A reference between two corners of a board is not level on it: said so (Diagonal reference),
// it is measured along its length, and the print keeps the true scale without turning.
TEST_F(RowFitTest, ADiagonalReferencePrintsAtTrueScaleUnturned) {
    Form->Edit1->setText(QStringLiteral("4800"));
    Form->Edit1KeyUp();
    rowcapture::TScan Scan;
    Scan.AcrossPixelsPerInch = Scan.DownPixelsPerInch = 96.4;
    Scan.OriginColumn = 20.3;
    Scan.OriginRow = 20.6;
    Scan.Width = 160;
    Scan.Height = 200;
    // 21 pads from the board's corner, 1.2 in across and 1.6 in down: 2 in along the line.
    std::vector<rowcapture::TRoundPad> Pads;
    const double Diameter = 8 * 1000 / 96.4;
    for (int Pad = 0; Pad <= 20; ++Pad)
        Pads.push_back({Pad * 60.0, Pad * 80.0, Diameter, Diameter * 0.4});
    OpenPads(Pads, Scan);
    TypeReference(QStringLiteral("2000 mil"));
    ASSERT_TRUE(Form->DiagonalItem->isEnabled());
    Form->DiagonalItem->trigger();
    ASSERT_TRUE(Form->DiagonalItem->isChecked());
    const auto First = rowcapture::PixelOf(0, 0, Scan);
    const auto Last = rowcapture::PixelOf(1200, 1600, Scan);
    Click(First.Column + 1, First.Row - 1);
    Click(Last.Column - 1, Last.Row + 1);
    ASSERT_TRUE(Form->Calibration.FAcrossFit);
    EXPECT_TRUE(Form->Calibration.FAcrossFit->Diagonal);
    EXPECT_EQ(Form->Calibration.FAcrossFit->Pitches, 20);
    const QString Strip = Form->ExactStrip->text();
    EXPECT_TRUE(Strip.contains(QStringLiteral("diagonal at 53.13°, measured along its length")))
        << Strip;
    EXPECT_FALSE(Strip.contains(QStringLiteral("skew"))) << Strip;

    const QString Pdf = TempPath(QStringLiteral("diagonal.pdf"));
    QPrinter &Device = Form->PrinterSetupDialog1->Printer().Device();
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(Pdf);
    Form->PrinterSetupDialog1->setNextAnswer(QDialog::Accepted);
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    ASSERT_TRUE(Reports.empty());
    const std::vector<QTransform> Transforms = DrawnImageTransforms(Pdf);
    ASSERT_EQ(Transforms.size(), 1u);
    // Unturned: the image's unit square maps onto the page's axes, at 96.4 px/in both ways.
    EXPECT_EQ(Transforms[0].m12(), 0);
    EXPECT_EQ(Transforms[0].m21(), 0);
    EXPECT_NEAR(Transforms[0].m11() / 72 / (Scan.Width / 96.4), 1, 0.001);
    EXPECT_NEAR(Transforms[0].m22() / 72 / (Scan.Height / 96.4), 1, 0.001);

    // Opened again, it is still a diagonal, and the choice shows so.
    CreateForm();
    Form->OpenPictureDialog1->setNextFileName(TempPath(QStringLiteral("row.bmp")));
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    EXPECT_TRUE(Form->DiagonalItem->isChecked());
    EXPECT_EQ(Form->ExactStrip->text(), Strip);
}

// With a measurement down in force, a distance checked with Ctrl+click reads each axis at its
// own resolution: pixels 1 % taller than wide no longer read 1 % long down.
TEST_F(RowFitTest, ACheckedDistanceReadsDownAtTheResolutionDown) {
    rowcapture::TScan Scan;
    Scan.AcrossPixelsPerInch = 96.4;
    Scan.DownPixelsPerInch = 96.4 * 1.01;
    Scan.OriginColumn = 20.4;
    Scan.OriginRow = 20.7;
    Scan.Width = 260;
    Scan.Height = 260;
    const double Diameter = 20 * 1000 / 96.4;
    std::vector<rowcapture::TRoundPad> Pads = rowcapture::PadRow(0, 0, 300, 8, Diameter, 0);
    for (const rowcapture::TRoundPad &Pad : rowcapture::PadRow(0, 300, 300, 7, Diameter, 0, true))
        Pads.push_back(Pad);
    OpenPads(Pads, Scan);
    TypeReference(QStringLiteral("2100 mil"));
    const auto Corner = rowcapture::PixelOf(0, 0, Scan);
    const auto Right = rowcapture::PixelOf(2100, 0, Scan);
    const auto Bottom = rowcapture::PixelOf(0, 2100, Scan);
    Click(Corner.Column, Corner.Row);
    Click(Right.Column, Right.Row);
    Form->MarkDownItem->trigger();
    Click(Corner.Column, Corner.Row);
    Click(Bottom.Column, Bottom.Row);
    ASSERT_TRUE(Form->Calibration.FDown);

    const auto Check = [&](const rowcapture::TPixelPosition &AFrom,
                           const rowcapture::TPixelPosition &ATo) {
        for (const auto &Point : {AFrom, ATo})
            QTest::mouseClick(Form->Image1, Qt::LeftButton, Qt::ControlModifier,
                              QPoint(int(std::lround(Point.Column)), int(std::lround(Point.Row))));
        return Form->CheckLabel->text();
    };
    // The number of mils in the line that begins with AName.
    const auto Mils = [](const QString &AText, const QString &AName) {
        for (const QString &Line : AText.split(QLatin1Char('\r')))
            if (Line.startsWith(AName + QLatin1Char(' ')))
                return Line.section(QLatin1Char(' '), 1, 1).toDouble();
        return -1.0;
    };
    const QString Down = Check(Corner, Bottom);
    EXPECT_NEAR(Mils(Down, QStringLiteral("down")), 2100, 1.5) << Down;
    EXPECT_NEAR(Mils(Down, QStringLiteral("across")), 0, 1.5) << Down;
    EXPECT_TRUE(Down.contains(QStringLiteral("each at its own resolution"))) << Down;
    const QString Diagonal = Check(Right, Bottom);
    EXPECT_NEAR(Mils(Diagonal, QStringLiteral("direct")), 2100 * std::sqrt(2.0), 2) << Diagonal;
}

} // namespace
