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
        OpenCapture(rowcapture::DrawPads(Pads, ABoard.Scan), QStringLiteral("row.bmp"));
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

} // namespace
