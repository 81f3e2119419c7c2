// SPDX-License-Identifier: MIT
#include "platform/feature_snap.h"
#include "platform/loupe.h"
#include "platform/scroll_box.h"
#include "test_application.h"
#include "tools/pad_capture.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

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

// The colour the loupe shows for picture pixel (ADx, ADy) from the followed one.
QRgb Shown(const QImage &AGrab, int ADx, int ADy) {
    const int Middle = TLoupe::Span / 2;
    return AGrab.pixel(1 + (Middle + ADx) * TLoupe::Zoom + TLoupe::Zoom / 2,
                       1 + (Middle + ADy) * TLoupe::Zoom + TLoupe::Zoom / 2);
}

TEST_F(LoupeTest, ShowsThePixelsAroundThePointerMagnified) {
    const QPoint Pixel = PixelAt(300, 200) + QPoint(3, 0);
    Loupe->Follow(Picture, Pixel, QPoint(100, 100), 1000);
    EXPECT_TRUE(Loupe->isVisible());
    const QImage Grab = Loupe->grab().toImage();
    for (const auto &[Dx, Dy] : {std::pair{-5, -4}, {4, 6}, {-7, 7}, {6, -7}})
        EXPECT_EQ(QColor(Shown(Grab, Dx, Dy)), QColor(Picture.pixel(Pixel + QPoint(Dx, Dy))))
            << Dx << ", " << Dy;
    // Beyond the picture's edge it shows grey, not garbage.
    Loupe->Follow(Picture, QPoint(0, 0), QPoint(100, 100), 1000);
    EXPECT_EQ(QColor(Shown(Loupe->grab().toImage(), -3, -3)), QColor(128, 128, 128));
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
    EXPECT_NEAR(Loupe->XOfColumn(Loupe->target()->Column), Expected, TLoupe::Zoom * 0.03);
    const std::vector<int> Red = RedAlong(Loupe->grab().toImage(), 3);
    ASSERT_EQ(Red.size(), 1u);
    EXPECT_NEAR(Red[0], Expected, 1.0);
    // The pointed pixel's own column is a whole pixel away from it.
    EXPECT_GT(std::abs(Loupe->XOfColumn(std::int64_t{Pixel.x()} * 1000) - Expected), TLoupe::Zoom);

    // On open board: the plain column, the middle of the loupe.
    Loupe->Follow(Picture, PixelAt(100, 100), QPoint(100, 100), 1000);
    EXPECT_FALSE(Loupe->target());
    const double Middle = 1 + (TLoupe::Span / 2 + 0.5) * TLoupe::Zoom;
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

} // namespace
