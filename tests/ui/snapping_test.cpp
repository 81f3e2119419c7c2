// SPDX-License-Identifier: MIT
// Marks that find the pad's centre, the loupe that shows it before the click, and a distance
// checked on the capture, through the window.

#include "tests/ui/capture_fixture.h"

#include "platform/marking/feature_snap.h"
#include "tests/platform/print_output_check.h"
#include "tools/pad_capture.h"

#include <QMouseEvent>
#include <QPrinter>

#include <cmath>

namespace {

constexpr double CaptureResolution = 163.7; // pixels per inch, as a PCB program's zoom gives

class SnappingTest : public TCaptureFormTest {
protected:
    // The calibration board drawn at CaptureResolution, and opened.
    void OpenBoard(padcapture::TEdgeKind AEdges) {
        OpenCapture(padcapture::Draw(padcapture::CalibrationBoard(), CaptureResolution, AEdges),
                    QStringLiteral("board.bmp"));
    }

    // A scene drawn anti-aliased at AResolution, opened, and a reference chosen: the clicks mark.
    void OpenSceneToMark(const padcapture::TScene &AScene, double AResolution) {
        OpenCapture(padcapture::Draw(AScene, AResolution, padcapture::ekAntiAliased),
                    QStringLiteral("scene.bmp"));
        QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    }

    // Where pad AIndex of the board lies, in picture pixels, moved by AOff pixels right and up.
    static QPoint PadPixel(int AIndex, double AOff = 0) {
        const padcapture::TKnownPad Pad = padcapture::CalibrationPads()[std::size_t(AIndex)];
        return {int(std::lround(padcapture::ColumnOf(Pad.X, CaptureResolution) + AOff)),
                int(std::lround(padcapture::ColumnOf(Pad.Y, CaptureResolution) - AOff))};
    }
};

// Clicks 1.5 px off the pads' centres find them: the print, read from the transformation that
// draws the image in the PDF, has the capture's true size.
TEST_F(SnappingTest, ASnappedCalibrationPrintsAtTrueSize) {
    struct TCase {
        const char *Name;
        padcapture::TEdgeKind Edges;
        int First, Second;
        const char *Reference;
        double Tolerance; // relative
    };
    const TCase Cases[] = {
        {"anti-aliased, 1 inch", padcapture::ekAntiAliased, 0, 1, "1 in", 0.0005},
        {"anti-aliased, 2 inches", padcapture::ekAntiAliased, 3, 5, "2.000 in", 0.0005},
        // Hard edges place each pad to its half pixel: 0.3 % over two inches at worst.
        {"hard edges, 2 inches", padcapture::ekHard, 0, 2, "2000 mil", 0.002},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateForm();
        OpenBoard(Case.Edges);
        Form->Edit1->setText(QStringLiteral("4800"));
        Form->Edit1KeyUp();
        TypeReference(QString::fromLatin1(Case.Reference));
        Click(PadPixel(Case.First, 1.5));
        Click(PadPixel(Case.Second, -1.5));
        ASSERT_NE(Form->Calibration.FX2, 0);
        EXPECT_NE(Form->Calibration.ExactX1() % MilliPerPixel, 0) << "a centre between columns";
        EXPECT_NEAR(Form->Calibration.FResolution.PixelsPerInch() / CaptureResolution, 1,
                    Case.Tolerance);

        const QString Pdf = TempPath(QStringLiteral("board.pdf"));
        ChoosePdfFile(Pdf);
        QTest::mouseClick(Form->Button2, Qt::LeftButton);
        ASSERT_TRUE(Reports.empty()) << Reports.front().Text.toStdString();
        const std::vector<QSizeF> Sizes = DrawnImageSizes(Pdf);
        ASSERT_EQ(Sizes.size(), 1u);
        const double TrueInches = Form->Image1->picture().width() / CaptureResolution;
        EXPECT_NEAR(Sizes[0].width() / 72 / TrueInches, 1, Case.Tolerance);
        QFile::remove(Pdf);
    }
}

// Shift, and a click where there is no feature, mark the clicked column as always.
TEST_F(SnappingTest, ShiftAndOpenBoardMarkTheClickedColumn) {
    OpenBoard(padcapture::ekAntiAliased);
    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    const QPoint OffPad = PadPixel(0, 1.5);
    Click(OffPad, Qt::ShiftModifier);
    EXPECT_EQ(Form->Calibration.ExactX1(), OffPad.x() * MilliPerPixel);
    // Open solder mask between the rows, far from every pad, track and letter.
    const QPoint Open(int(padcapture::ColumnOf(700, CaptureResolution)),
                      int(padcapture::ColumnOf(650, CaptureResolution)));
    Click(Open);
    EXPECT_EQ(Form->Calibration.ExactX2(), Open.x() * MilliPerPixel);
    EXPECT_EQ(Form->Shape2->x(), Form->Image1->x() + Open.x());
    // A snapped mark's marker stands on the whole column of the mark, not of the click.
    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    Click(OffPad);
    EXPECT_EQ(Form->Shape1->x(), Form->Image1->x() + Form->Calibration.FX1);
    EXPECT_NE(Form->Calibration.FX1, OffPad.x());
}

// The loupe shows from the reference choice until both marks are set, over the picture area
// but outside its scrolled content, and lets the clicks through.
TEST_F(SnappingTest, TheLoupeFollowsThePointerWhileMarking) {
    OpenBoard(padcapture::ekAntiAliased);
    const QPoint Pad = PadPixel(0, 1.5);
    QTest::mouseMove(Form->Image1, Pad);
    EXPECT_FALSE(Form->Loupe->isVisible()) << "no reference chosen yet";

    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    QTest::mouseMove(Form->Image1, Pad + QPoint(1, 0));
    ASSERT_TRUE(Form->Loupe->isVisible());
    EXPECT_EQ(Form->Loupe->parentWidget(), Form->ScrollBox1);
    EXPECT_TRUE(Form->Loupe->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(Form->Loupe->geometry().contains(Form->Image1->mapTo(Form->ScrollBox1, Pad)))
        << "it never hides the pixel pointed at";
    QTest::mouseMove(Form->Image1, Pad);
    ASSERT_TRUE(Form->Loupe->target().has_value()) << "the pad's centre is shown";
    const std::int64_t Shown = Form->Loupe->target()->Column;
    // With Shift the loupe shows the plain column, as the click would take.
    QMouseEvent ShiftMove(QEvent::MouseMove, QPointF(Pad), Form->Image1->mapToGlobal(QPointF(Pad)),
                          Qt::NoButton, Qt::NoButton, Qt::ShiftModifier);
    QApplication::sendEvent(Form->Image1, &ShiftMove);
    EXPECT_FALSE(Form->Loupe->target().has_value());
    QTest::mouseMove(Form->Image1, Pad + QPoint(0, 1));
    Click(Pad);
    EXPECT_EQ(Form->Calibration.ExactX1(), Shown) << "the click takes what the loupe showed";
    QTest::mouseMove(Form->Image1, PadPixel(1));
    EXPECT_TRUE(Form->Loupe->isVisible());
    Click(PadPixel(1));
    EXPECT_FALSE(Form->Loupe->isVisible()) << "both marks are set";
    QTest::mouseMove(Form->Image1, PadPixel(2));
    EXPECT_FALSE(Form->Loupe->isVisible());
    QTest::mouseClick(Form->Button12, Qt::LeftButton);
    QTest::mouseMove(Form->Image1, PadPixel(1));
    EXPECT_TRUE(Form->Loupe->isVisible()) << "after Reset the clicks mark again";
}

// On the quick-start sample (pads 60 pixels across at 1000 pixels per inch) the loupe's field
// holds a whole pad with the centre a click takes; between pads it says why a click takes the
// plain column.
TEST_F(SnappingTest, TheLoupeHoldsTheQuickStartSamplesPads) {
    const QString Path = TempPath(QStringLiteral("board.bmp"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVREL_SAMPLES_DIR "/board-1000dpi.bmp"), Path));
    Open(Path);
    ASSERT_EQ(Form->Image1->picture().width(), 1000);
    Form->Timer3Timer();
    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    bool Held = false;
    for (int Pad = 0; Pad < 9 && !Held; ++Pad) {
        // 20 pixels right of a pad's centre, on the pad.
        const QPoint Pixel(100 * Pad + 99 + 20, 99);
        QTest::mouseMove(Form->Image1, Pixel);
        ASSERT_TRUE(Form->Loupe->isVisible());
        const auto &Target = Form->Loupe->target();
        if (!Target)
            continue;
        Held = true;
        const TPixelBox &Bounds = Target->Bounds;
        EXPECT_GE(Bounds.Width, 58);
        EXPECT_GE(Form->Loupe->span(), Bounds.Width);
        EXPECT_GE(Form->Loupe->XOfColumn(std::int64_t{Bounds.Left} * 1000), 1);
        EXPECT_LE(Form->Loupe->XOfColumn(std::int64_t{Bounds.Left + Bounds.Width - 1} * 1000),
                  Form->Loupe->span() * Form->Loupe->zoom());
        EXPECT_FALSE(Form->Loupe->pointsOutside());
        EXPECT_TRUE(Form->Loupe->note().isEmpty());
    }
    EXPECT_TRUE(Held) << "some pad of the sample snaps";
    // Between four pads, away from their traces.
    bool Said = false;
    for (int Row = 0; Row < 5 && !Said; ++Row) {
        QTest::mouseMove(Form->Image1, QPoint(149, 100 * Row + 149));
        Said = !Form->Loupe->target() && !Form->Loupe->note().isEmpty();
    }
    EXPECT_TRUE(Said);
    EXPECT_EQ(Form->Loupe->note(), QStringLiteral("no pad here"));
}

// A pad wider than the loupe's field, pointed at near its left edge: its centre lies beyond
// the field, and a red arrow on the field's right edge points at it.
TEST_F(SnappingTest, TheLoupePointsAtACentreBeyondItsField) {
    constexpr double Resolution = 100;
    OpenSceneToMark(
        {1600, 1600, 0x1b5e20,
         padcapture::Pad({padcapture::skBox, 800, 800, 1100, 1100, 0, 0, 0xd4a017}, 0, 0)},
        Resolution);
    ASSERT_GE(FeatureSizeBound(Form->ScrollBox1->viewport()->width()), 112)
        << "the window shows too little for a pad this wide to snap";
    const QPoint NearEdge(int(padcapture::ColumnOf(800 - 500, Resolution)),
                          int(padcapture::ColumnOf(800, Resolution)));
    QTest::mouseMove(Form->Image1, NearEdge);
    ASSERT_TRUE(Form->Loupe->isVisible());
    ASSERT_TRUE(Form->Loupe->target());
    EXPECT_NEAR(Form->Loupe->target()->Column / 1000.0, padcapture::ColumnOf(800, Resolution),
                0.05);
    ASSERT_TRUE(Form->Loupe->pointsOutside());
    const QImage Grab = Form->Loupe->grab().toImage();
    // The arrow: a red triangle in the last dozen pixels of the field, level with the centre.
    const int Right = Form->Loupe->span() * Form->Loupe->zoom();
    const int Middle = int(Form->Loupe->YOfRow(Form->Loupe->target()->Row));
    int Red = 0;
    for (int Y = Middle - 8; Y <= Middle + 8; ++Y) {
        for (int X = Right - 12; X < Right; ++X) {
            const QColor Colour = Grab.pixelColor(X, Y);
            Red += Colour.red() > 200 && Colour.green() < 60 && Colour.blue() < 60;
        }
    }
    EXPECT_GT(Red, 20) << "an arrow at the right edge, where the centre lies";
    // The click takes the centre the arrow pointed at.
    Click(NearEdge);
    EXPECT_EQ(Form->Calibration.ExactX1(), Form->Loupe->target()->Column);
}

// Two pins joined by a wide track are not one pad: the loupe says so in words below its field,
// and the click marks the plain column it pointed at.
TEST_F(SnappingTest, ARefusedClickIsShownInTheLoupeAndMarksThePlainColumn) {
    OpenSceneToMark({600,
                     400,
                     0x1b5e20,
                     {{padcapture::skStroke, 250, 200, 50, 50, 350, 200, 0xd4a017},
                      {padcapture::skBox, 250, 200, 80, 80, 0, 0, 0xd4a017},
                      {padcapture::skBox, 350, 200, 80, 80, 0, 0, 0xd4a017}}},
                    CaptureResolution);
    const QPoint OnPin(int(std::lround(padcapture::ColumnOf(245, CaptureResolution))),
                       int(std::lround(padcapture::ColumnOf(195, CaptureResolution))));
    QTest::mouseMove(Form->Image1, OnPin);
    ASSERT_TRUE(Form->Loupe->isVisible());
    EXPECT_FALSE(Form->Loupe->target());
    EXPECT_EQ(Form->Loupe->note(), QStringLiteral("not one pad: plain column"));
    const QImage Grab = Form->Loupe->grab().toImage();
    const int FieldBottom = Form->Loupe->span() * Form->Loupe->zoom() + 2;
    ASSERT_GT(Grab.height(), FieldBottom + 8) << "a strip below the field";
    int Light = 0;
    for (int Y = FieldBottom; Y < Grab.height(); ++Y)
        for (int X = 0; X < Grab.width(); ++X)
            Light += QColor(Grab.pixel(X, Y)).lightness() > 200;
    EXPECT_GT(Light, 20) << "the words are drawn";
    Click(OnPin);
    EXPECT_EQ(Form->Calibration.ExactX1(), OnPin.x() * MilliPerPixel);
    EXPECT_EQ(Form->Shape1->x(), Form->Image1->x() + OnPin.x());
}

// Ctrl+click twice measures between two points: across, down and direct, with the note on
// square pixels; no mark moves and nothing is written.
TEST_F(SnappingTest, CheckingADistanceChangesNothing) {
    OpenBoard(padcapture::ekAntiAliased);
    TypeReference(QStringLiteral("1.000 in"));
    Click(PadPixel(0));
    Click(PadPixel(1));
    const TCalibration Before = Form->Calibration;
    const QString CalibrationFile = TempPath(QStringLiteral("board.ini"));
    const QByteArray Saved = FileContent(CalibrationFile);
    const QString Status = Form->Label1->text(), Strip = Form->ExactStrip->text();

    Click(PadPixel(0, 1.5), Qt::ControlModifier);
    EXPECT_TRUE(Form->CheckLabel->isVisible());
    EXPECT_TRUE(Form->CheckLabel->text().startsWith("Check from ")) << Form->CheckLabel->text();
    // Pad 4 lies 1000 mils right of pad 0 and 300 mils below it.
    Click(PadPixel(4, -1.5), Qt::ControlModifier);
    const QStringList Lines = Form->CheckLabel->text().split(u'\r');
    ASSERT_EQ(Lines.size(), 4) << Form->CheckLabel->text();
    EXPECT_TRUE(Lines[0].startsWith("across 100")) << Lines[0];
    EXPECT_TRUE(Lines[1].startsWith("down 30")) << Lines[1];
    EXPECT_TRUE(Lines[2].startsWith("direct 104")) << Lines[2];
    EXPECT_TRUE(Lines[3].contains("square pixels"));

    EXPECT_EQ(Form->Calibration.ExactX1(), Before.ExactX1());
    EXPECT_EQ(Form->Calibration.ExactX2(), Before.ExactX2());
    EXPECT_EQ(Form->Calibration.FResolution, Before.FResolution);
    EXPECT_EQ(FileContent(CalibrationFile), Saved);
    EXPECT_EQ(Form->Label1->text(), Status);
    EXPECT_EQ(Form->ExactStrip->text(), Strip);
    EXPECT_TRUE(Reports.empty());
}

// The box of a checked distance goes with Esc or with a click without Ctrl, together with a
// first point still waiting for its second; a click that marks still marks.
TEST_F(SnappingTest, EscOrAPlainClickPutsTheCheckedDistanceAway) {
    OpenBoard(padcapture::ekAntiAliased);
    TypeReference(QStringLiteral("1.000 in"));
    Click(PadPixel(0));
    Click(PadPixel(1));
    const TCalibration Calibrated = Form->Calibration;

    Click(PadPixel(0), Qt::ControlModifier);
    Click(PadPixel(4), Qt::ControlModifier);
    ASSERT_TRUE(Form->CheckLabel->isVisible());
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_FALSE(Form->CheckLabel->isVisible()) << "Esc";

    Click(PadPixel(0), Qt::ControlModifier);
    ASSERT_TRUE(Form->CheckLabel->isVisible());
    Click(PadPixel(2));
    EXPECT_FALSE(Form->CheckLabel->isVisible()) << "a plain click";
    EXPECT_EQ(Form->Calibration.ExactX1(), Calibrated.ExactX1());
    EXPECT_EQ(Form->Calibration.ExactX2(), Calibrated.ExactX2());
    Click(PadPixel(4), Qt::ControlModifier);
    EXPECT_TRUE(Form->CheckLabel->text().startsWith("Check from ")) << Form->CheckLabel->text();

    // Marking again: a Ctrl+click asks for a calibration; the next plain click marks.
    QTest::mouseClick(Form->SpeedButton1, Qt::LeftButton);
    Click(PadPixel(0), Qt::ControlModifier);
    ASSERT_TRUE(Form->CheckLabel->isVisible());
    Click(PadPixel(0));
    EXPECT_FALSE(Form->CheckLabel->isVisible());
    EXPECT_NE(Form->Calibration.FX1, 0);
    EXPECT_EQ(Form->Calibration.FX2, 0);
}

} // namespace

namespace {

// The pads two snapped marks lie on give the capture's copper, kept beside its calibration;
// marks on plain columns give none, and the print dialog hears why; Reset forgets the copper,
// and Ctrl+K chooses it.
TEST_F(SnappingTest, SnappedPadsGiveTheCopperColours) {
    CreateForm();
    OpenBoard(padcapture::ekAntiAliased);
    const QString Ini = TempPath(QStringLiteral("board.ini"));
    TypeReference(QStringLiteral("1 in"));
    Click(PadPixel(0, 1.5));
    Click(PadPixel(1, -1.5));
    ASSERT_NE(Form->Calibration.FX2, 0);
    EXPECT_TRUE(FileContent(Ini).contains("copper=#d4a017\r\n")) << FileContent(Ini).toStdString();
    EXPECT_EQ(Form->PrinterSetupDialog1->Copper(), (TColours{0xd4a017}));

    QTest::mouseClick(Form->Button12, Qt::LeftButton);
    EXPECT_TRUE(Form->PrinterSetupDialog1->Copper().empty());
    // Marks on columns (Shift) snap to nothing: no copper, and the file names none.
    Click(PadPixel(0), Qt::ShiftModifier);
    Click(PadPixel(1), Qt::ShiftModifier);
    ASSERT_NE(Form->Calibration.FX2, 0);
    EXPECT_FALSE(FileContent(Ini).contains("copper=")) << FileContent(Ini).toStdString();
    EXPECT_TRUE(Form->PrinterSetupDialog1->Copper().empty());

    Form->CopperDialog->setNextAnswer(TColours{0xd4a017, 0xf0f0f0});
    QTest::keyClick(Form.get(), Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(FileContent(Ini).contains("copper=#d4a017,#f0f0f0\r\n"))
        << FileContent(Ini).toStdString();
    EXPECT_EQ(Form->PrinterSetupDialog1->Copper(), (TColours{0xd4a017, 0xf0f0f0}));

    // Reopened, the capture keeps its copper.
    CreateForm();
    OpenBoard(padcapture::ekAntiAliased);
    EXPECT_EQ(Form->PrinterSetupDialog1->Copper(), (TColours{0xd4a017, 0xf0f0f0}));
}

} // namespace
