// SPDX-License-Identifier: MIT
#include "platform/controls/scroll_box.h"
#include "platform/marking/feature_snap.h"
#include "platform/marking/loupe.h"
#include "tests/platform/test_application.h"
#include "tools/pad_capture.h"
#include "tools/snap_coverage.h"

#include <QBuffer>
#include <QImageWriter>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace padcapture;

namespace {

constexpr double Resolution = 163.7;

// A capture with a drilled round pad centred at (300, 200) mils and open board around it.
QImage PadPicture(QImage::Format AFormat = QImage::Format_RGB32) {
    TScene Scene{600, 400, 0x1b5e20, Pad({skDisc, 300, 200, 70, 70, 0, 0, 0xd4a017}, 35, 0x1b5e20)};
    const TCapture Capture = Draw(Scene, Resolution, ekAntiAliased);
    QImage Picture(Capture.Width, Capture.Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Capture.Height; ++Y)
        for (int X = 0; X < Capture.Width; ++X)
            Picture.setPixel(X, Y, Capture.Pixels[static_cast<std::size_t>(Y) * Capture.Width + X]);
    return Picture.convertToFormat(AFormat);
}

QPoint PixelAt(double AXMils, double AYMils) {
    return {static_cast<int>(std::lround(ColumnOf(AXMils, Resolution))),
            static_cast<int>(std::lround(ColumnOf(AYMils, Resolution)))};
}

TEST(FeatureSnap, FindsThePadInEveryPictureFormatAndNothingOutside) {
    const double TrueColumn = ColumnOf(300, Resolution);
    for (const QImage::Format Format : {QImage::Format_RGB32, QImage::Format_RGB888,
                                        QImage::Format_ARGB32, QImage::Format_Grayscale8}) {
        const auto Centre = SnapToFeature(PadPicture(Format), PixelAt(325, 200), 1000);
        ASSERT_TRUE(Centre) << Format;
        EXPECT_NEAR(Centre->Column / 1000.0, TrueColumn, 0.03) << Format;
    }
    // A 1-bit picture has hard edges: within half a pixel.
    const QImage Mono = PadPicture().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const auto MonoCentre = SnapToFeature(Mono, PixelAt(325, 200), 1000);
    ASSERT_TRUE(MonoCentre);
    EXPECT_NEAR(MonoCentre->Column / 1000.0, TrueColumn, 0.5);
    EXPECT_FALSE(SnapToFeature(PadPicture(), PixelAt(100, 100), 1000)); // open board
    EXPECT_FALSE(SnapToFeature(PadPicture(), QPoint(-1, 5), 1000));
    EXPECT_FALSE(SnapToFeature(PadPicture(), QPoint(5, 5000), 1000));
    EXPECT_FALSE(SnapToFeature(QImage(), QPoint(0, 0), 1000));
    // A picture area so narrow that a quarter of it is smaller than the pad.
    EXPECT_FALSE(SnapToFeature(PadPicture(), PixelAt(325, 200), 32));
}

// A capture written by Qt's own JPEG plug-in at AQuality and read back, as a screenshot saved
// as JPEG and converted would be.
QImage ThroughJpeg(const TCapture &ACapture, int AQuality) {
    const QImage Picture(reinterpret_cast<const uchar *>(ACapture.Pixels.data()), ACapture.Width,
                         ACapture.Height, ACapture.Width * 4, QImage::Format_RGB32);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, "jpeg");
    Writer.setQuality(AQuality);
    EXPECT_TRUE(Writer.write(Picture)) << Writer.errorString().toStdString();
    return QImage::fromData(Bytes, "JPEG");
}

TCapture CaptureOf(const QImage &APicture) {
    const QImage Picture = APicture.convertToFormat(QImage::Format_RGB32);
    TCapture Capture{Picture.width(), Picture.height(), {}};
    for (int Y = 0; Y < Picture.height(); ++Y) {
        const auto *Line = reinterpret_cast<const std::uint32_t *>(Picture.constScanLine(Y));
        Capture.Pixels.insert(Capture.Pixels.end(), Line, Line + Picture.width());
    }
    return Capture;
}

// JPEG's ringing and blocks move a pad's edges: over pad pairs at random places the stated
// uncertainty covers the error as it does for the other renderers, and at quality 95 a snap on
// an anti-aliased capture is right within the bound it states, or the click is refused.
TEST(FeatureSnap, OnAJpegCaptureASnapIsRightWithinItsBoundOrRefused) {
    TestApplication();
    ASSERT_TRUE(QImageWriter::supportedImageFormats().contains("jpeg"));
    struct TPadKind {
        const char *Name;
        std::vector<TShape> (*Scene)(double AX, double AY);
    };
    const TPadKind Kinds[] = {
        {"round",
         [](double AX, double AY) {
             return Pad({skDisc, AX, AY, 60, 60, 0, 0, 0xd4a017}, 0, 0);
         }},
        {"drilled",
         [](double AX, double AY) {
             return Pad({skDisc, AX, AY, 80, 80, 0, 0, 0xd4a017}, 35, 0x1b5e20);
         }},
        {"square",
         [](double AX, double AY) {
             return Pad({skBox, AX, AY, 70, 70, 0, 0, 0xd4a017}, 0, 0);
         }},
    };
    for (const int Quality : {85, 95}) {
        int Snapped = 0, Refused = 0;
        if (Quality >= 95) {
            const TEdgeKind Edges = ekAntiAliased;
            for (const TPadKind &Kind : Kinds) {
                for (const double PixelsPerInch : {120.0, 163.7, 287.9}) {
                    for (const double Phase : {0.0, 0.37, 0.71}) {
                        const double X = 200 + Phase * 10, Y = 200 + Phase * 7;
                        const QImage Picture = ThroughJpeg(
                            Draw({400, 400, 0x1b5e20, Kind.Scene(X, Y)}, PixelsPerInch, Edges),
                            Quality);
                        const double TrueColumn = ColumnOf(X, PixelsPerInch);
                        const double TrueRow = ColumnOf(Y, PixelsPerInch);
                        for (const double Dx : {-0.25, 0.0, 0.25}) {
                            SCOPED_TRACE(std::string(Kind.Name) + ", JPEG " +
                                         std::to_string(Quality) + ", " + EdgeKindName(Edges) +
                                         ", " + std::to_string(PixelsPerInch) + " px/in, phase " +
                                         std::to_string(Phase) + ", click " + std::to_string(Dx));
                            const QPoint Click(static_cast<int>(std::lround(
                                                   TrueColumn + Dx * 60 * PixelsPerInch / 1000)),
                                               static_cast<int>(std::lround(TrueRow)));
                            const auto Centre = SnapToFeature(Picture, Click, 1000);
                            if (!Centre) {
                                ++Refused;
                                continue;
                            }
                            ++Snapped;
                            const double Errors[] = {std::abs(Centre->Column / 1000.0 - TrueColumn),
                                                     std::abs(Centre->Row / 1000.0 - TrueRow)};
                            const double Sigmas[] = {Centre->ColumnUncertainty / 1000.0,
                                                     Centre->RowUncertainty / 1000.0};
                            for (int Axis = 0; Axis < 2; ++Axis) {
                                EXPECT_LE(Errors[Axis], std::max(0.05, 3 * Sigmas[Axis]));
                                EXPECT_LE(Errors[Axis], 0.25);
                            }
                        }
                    }
                }
            }
        }
        if (Quality >= 95)
            std::printf("JPEG %d: snapped %d, refused %d\n", Quality, Snapped, Refused);

        const TCoverage Coverage =
            MeasureCoverage(ekAntiAliased, 200, 29, [Quality](const TCapture &ACapture) {
                return CaptureOf(ThroughJpeg(ACapture, Quality));
            });
        SCOPED_TRACE(CoverageRow("area anti-aliased, JPEG " + std::to_string(Quality), Coverage));
        EXPECT_LE(Coverage.OutsideFraction(), 0.10);
        EXPECT_LE(Coverage.StatedToObserved(), 3.0);
        EXPECT_LT(Coverage.Refused, Coverage.Pairs);
    }
}

// The loupe in a window of its own, over a widget that records mouse presses.
class LoupeTest : public TWidgetTest {
protected:
    class TRecorder : public QWidget {
    public:
        using QWidget::QWidget;
        int Presses = 0;

    protected:
        void mousePressEvent(QMouseEvent *) override { ++Presses; }
    };

    void SetUp() override {
        Window.resize(600, 400);
        Under = new TRecorder(&Window);
        Under->setGeometry(Window.rect());
        Loupe = new TLoupe(&Window);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    }

    QWidget Window;
    TRecorder *Under = nullptr;
    TLoupe *Loupe = nullptr;
    const QImage Picture = PadPicture();
};

// The colour ALoupe shows for picture pixel (ADx, ADy) from the followed one.
QRgb Shown(const TLoupe &ALoupe, const QImage &AGrab, int ADx, int ADy) {
    const QPoint Pixel = ALoupe.pixel() + QPoint(ADx, ADy);
    return AGrab.pixel(static_cast<int>(ALoupe.XOfColumn(std::int64_t{Pixel.x()} * 1000)),
                       static_cast<int>(ALoupe.YOfRow(std::int64_t{Pixel.y()} * 1000)));
}

TEST_F(LoupeTest, ShowsThePixelsAroundThePointerMagnified) {
    const QPoint Pixel = PixelAt(300, 200) + QPoint(3, 0);
    Loupe->Follow(Picture, Pixel, QPoint(100, 100), 1000);
    EXPECT_TRUE(Loupe->isVisible());
    const QImage Grab = Loupe->grab().toImage();
    for (const auto &[Dx, Dy] : {std::pair{-5, -4}, {4, 5}, {-5, 5}, {5, -5}})
        EXPECT_EQ(QColor(Shown(*Loupe, Grab, Dx, Dy)),
                  QColor(Picture.pixel(Pixel + QPoint(Dx, Dy))))
            << Dx << ", " << Dy;
    // Beyond the picture's edge it shows grey, not garbage.
    Loupe->Follow(Picture, QPoint(0, 0), QPoint(100, 100), 1000);
    EXPECT_EQ(QColor(Shown(*Loupe, Loupe->grab().toImage(), -3, -3)), QColor(128, 128, 128));
}

// The red pixels of the loupe's row ARow, as x positions.
std::vector<int> RedAlong(const QImage &AGrab, int ARow) {
    std::vector<int> Red;
    for (int X = 0; X < AGrab.width(); ++X) {
        const QColor Colour = AGrab.pixelColor(X, ARow);
        if (Colour.red() > 200 && Colour.green() < 60 && Colour.blue() < 60)
            Red.push_back(X);
    }
    return Red;
}

TEST_F(LoupeTest, DrawsTheTargetAtTheSnappedColumnOrThePlainOne) {
    // Pointing 1.5 pixels off the pad's centre: the line stands at the centre.
    const QPoint Pixel = PixelAt(300 + 1.5 * 1000 / Resolution, 200);
    Loupe->Follow(Picture, Pixel, QPoint(100, 100), 1000);
    ASSERT_TRUE(Loupe->target());
    const double Expected = Loupe->XOfColumn(std::llround(ColumnOf(300, Resolution) * 1000));
    EXPECT_NEAR(Loupe->XOfColumn(Loupe->target()->Column), Expected, Loupe->zoom() * 0.05);
    const std::vector<int> Red = RedAlong(Loupe->grab().toImage(), 3);
    ASSERT_EQ(Red.size(), 1u);
    EXPECT_NEAR(Red[0], Expected, 1.0);
    // The pointed pixel's own column is a whole pixel away from it.
    EXPECT_GT(std::abs(Loupe->XOfColumn(std::int64_t{Pixel.x()} * 1000) - Expected), Loupe->zoom());

    // On open board: the plain column, the middle of the loupe.
    Loupe->Follow(Picture, PixelAt(100, 100), QPoint(100, 100), 1000);
    EXPECT_FALSE(Loupe->target());
    const double Middle = Loupe->XOfColumn(std::int64_t{PixelAt(100, 100).x()} * 1000);
    bool Found = false;
    for (int Row = 0; Row < Loupe->height() && !Found; ++Row)
        for (int X : RedAlong(Loupe->grab().toImage(), Row))
            Found = Found || std::abs(X - Middle) <= 1;
    EXPECT_TRUE(Found);
}

TEST_F(LoupeTest, LetsMouseEventsThroughAndNeverCoversThePointer) {
    EXPECT_TRUE(Loupe->testAttribute(Qt::WA_TransparentForMouseEvents));
    Loupe->Follow(Picture, QPoint(10, 10), QPoint(100, 100), 1000);
    const QPoint OnLoupe = Loupe->geometry().center();
    QTest::mouseClick(Window.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnLoupe);
    EXPECT_EQ(Under->Presses, 1);

    // Everywhere in the window, edges and corners too, the loupe keeps clear of the pointer.
    for (int Y = 0; Y < Window.height(); Y += 23) {
        for (int X = 0; X < Window.width(); X += 29) {
            Loupe->Follow(Picture, QPoint(10, 10), QPoint(X, Y), 1000);
            EXPECT_FALSE(Loupe->geometry().adjusted(-8, -8, 8, 8).contains(X, Y)) << X << ", " << Y;
            EXPECT_TRUE(Window.rect().contains(Loupe->geometry())) << X << ", " << Y;
        }
    }
}

TEST(Loupe, AboveThePictureAreaItCountsNotInItsScrollRange) {
    TestApplication();
    TScrollBox Box;
    Box.resize(400, 300);
    auto *Picture = new QWidget(Box.viewport());
    Picture->setGeometry(0, 0, 300, 200);
    TLoupe Loupe(&Box);
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    Loupe.Follow(PadPicture(), QPoint(290, 190), QPoint(380, 280), Box.viewport()->width());
    QCoreApplication::processEvents();
    EXPECT_TRUE(Loupe.isVisible());
    EXPECT_EQ(Box.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(Box.verticalScrollBar()->maximum(), 0);
    // Scrolling does not move it either: it stays by the pointer.
    Picture->resize(1000, 1000);
    Box.horizontalScrollBar()->setValue(50);
    EXPECT_EQ(Box.horizontalScrollBar()->maximum(), 1000 - Box.viewport()->width());
    EXPECT_EQ(Loupe.pos(),
              QPoint(380 - TLoupe::Offset - Loupe.width(), 280 - TLoupe::Offset - Loupe.height()));
}

// The field grows to hold the feature under the pointer: a pad 60 pixels across (the
// quick-start sample's) fits whole, at a smaller magnification; a small pad keeps 8 times.
TEST_F(LoupeTest, FieldHoldsTheFeatureUnderThePointer) {
    for (const double Diameter : {10.0, 60.0}) {
        SCOPED_TRACE(Diameter);
        const TCapture Capture =
            Draw({1000, 1000, 0x1b5e20,
                  Pad({skDisc, 500, 500, Diameter * 10, Diameter * 10, 0, 0, 0xd4a017}, 0, 0)},
                 100, ekAntiAliased);
        QImage Picture(reinterpret_cast<const uchar *>(Capture.Pixels.data()), Capture.Width,
                       Capture.Height, Capture.Width * 4, QImage::Format_RGB32);
        const QPoint Near(static_cast<int>(ColumnOf(500, 100) + 0.2 * Diameter),
                          static_cast<int>(ColumnOf(500, 100)));
        Loupe->Follow(Picture.copy(), Near, QPoint(50, 50), 1000);
        ASSERT_TRUE(Loupe->target());
        const TPixelBox &Bounds = Loupe->target()->Bounds;
        EXPECT_LE(Loupe->span(), TLoupe::MaxSpan);
        // The whole feature lies inside the field.
        EXPECT_GE(Loupe->XOfColumn(std::int64_t{Bounds.Left} * 1000), 1);
        EXPECT_LE(Loupe->XOfColumn(std::int64_t{Bounds.Left + Bounds.Width - 1} * 1000),
                  Loupe->span() * Loupe->zoom());
        EXPECT_FALSE(Loupe->pointsOutside());
        EXPECT_EQ(Loupe->zoom(), Diameter < 20 ? TLoupe::Zoom : TLoupe::MaxView / Loupe->span());
        EXPECT_LE(Loupe->width(), TLoupe::MaxView + 2);
    }
}

// A feature wider than the field: its centre lies outside, and an arrow at the field's edge
// points at it.
TEST_F(LoupeTest, AnArrowPointsAtACentreOutsideTheField) {
    const TCapture Capture =
        Draw({1600, 1600, 0x1b5e20, Pad({skBox, 800, 800, 1200, 1200, 0, 0, 0xd4a017}, 0, 0)}, 100,
             ekAntiAliased);
    QImage Picture(reinterpret_cast<const uchar *>(Capture.Pixels.data()), Capture.Width,
                   Capture.Height, Capture.Width * 4, QImage::Format_RGB32);
    // Near the pad's left edge, a good 50 pixels left of its centre.
    const QPoint NearEdge(static_cast<int>(ColumnOf(240, 100)),
                          static_cast<int>(ColumnOf(800, 100)));
    Loupe->Follow(Picture.copy(), NearEdge, QPoint(50, 50), 4000);
    ASSERT_TRUE(Loupe->target());
    EXPECT_EQ(Loupe->span(), TLoupe::MaxSpan);
    ASSERT_TRUE(Loupe->pointsOutside());
    // The arrow: red pixels on the field's right edge, where the centre lies beyond.
    const QImage Grab = Loupe->grab().toImage();
    const int Right = Loupe->span() * Loupe->zoom() - 3;
    const int Middle = static_cast<int>(Loupe->YOfRow(Loupe->target()->Row));
    bool Arrow = false;
    for (int Y = Middle - 4; Y <= Middle + 4; ++Y) {
        const QColor Colour = Grab.pixelColor(Right, Y);
        Arrow = Arrow || (Colour.red() > 200 && Colour.green() < 60);
    }
    EXPECT_TRUE(Arrow);
}

// Where a click takes the plain column, the loupe says why in words, not only by the dashed
// line: open board, or pads joined into one shape.
TEST_F(LoupeTest, SaysWhyAClickTakesThePlainColumn) {
    Loupe->Follow(Picture, PixelAt(100, 100), QPoint(100, 100), 1000);
    EXPECT_EQ(Loupe->note(), QStringLiteral("no pad here"));
    const TCapture Joined = Draw({600,
                                  400,
                                  0x1b5e20,
                                  {{skStroke, 250, 200, 50, 50, 350, 200, 0xd4a017},
                                   {skBox, 250, 200, 80, 80, 0, 0, 0xd4a017},
                                   {skBox, 350, 200, 80, 80, 0, 0, 0xd4a017}}},
                                 Resolution, ekAntiAliased);
    QImage Pins(reinterpret_cast<const uchar *>(Joined.Pixels.data()), Joined.Width, Joined.Height,
                Joined.Width * 4, QImage::Format_RGB32);
    Loupe->Follow(Pins.copy(), PixelAt(250, 200), QPoint(100, 100), 1000);
    EXPECT_FALSE(Loupe->target());
    EXPECT_EQ(Loupe->note(), QStringLiteral("not one pad: plain column"));
    // The note is drawn: light text on a dark red strip below the field.
    const QImage Grab = Loupe->grab().toImage();
    int Light = 0;
    for (int Y = Loupe->span() * Loupe->zoom() + 2; Y < Grab.height(); ++Y)
        for (int X = 0; X < Grab.width(); ++X)
            Light += QColor(Grab.pixel(X, Y)).lightness() > 200;
    EXPECT_GT(Light, 20);
    // With Shift held nothing is said: the plain column is what was asked for.
    Loupe->Follow(Pins.copy(), PixelAt(250, 200), QPoint(100, 100), 1000, false);
    EXPECT_TRUE(Loupe->note().isEmpty());
    // Nothing refused, no strip: the loupe ends with the field, whose last row shows picture.
    Loupe->Follow(Picture, PixelAt(325, 200), QPoint(100, 100), 1000);
    ASSERT_TRUE(Loupe->target());
    const QImage Taken = Loupe->grab().toImage();
    const int FieldBottom = Loupe->span() * Loupe->zoom();
    EXPECT_LE(Taken.height(), FieldBottom + 2);
    for (int X = 2; X < Taken.width() - 2; X += 7)
        EXPECT_NE(QColor(Taken.pixel(X, Taken.height() - 2)), QColor(Qt::black)) << X;
}

} // namespace
