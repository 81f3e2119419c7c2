// SPDX-License-Identifier: MIT
#include "platform/printing/test_page.h"

#include "core/print_options.h"

#include <QFont>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace {

constexpr double MmPerInch = 25.4;
constexpr double Start = 10;        // mm from the printable corner, not corrected
constexpr double LineWidth = 0.3;   // mm, of the two long lines
constexpr double TickWidth = 0.12;  // mm
constexpr double MilStep = 2.54;    // 100 mil in mm
constexpr double LabelHeight = 2.2; // mm, of the scales' numbers
constexpr double TextHeight = 3.0;  // mm, of the lines of text

// Places millimetres of the page, measured from the drawing's start, in device pixels.
class TTestPage {
public:
    TTestPage(QPainter &APainter, std::int32_t ADpi, std::int32_t AXScale, std::int32_t AYScale)
        : FPainter(APainter), FPixelsPerMm(ADpi / MmPerInch),
          FXScale(AXScale / double(NoCorrection)), FYScale(AYScale / double(NoCorrection)) {}

    // A corrected position along each axis.
    double X(double AMm) const { return (Start + AMm * FXScale) * FPixelsPerMm; }
    double Y(double AMm) const { return (Start + AMm * FYScale) * FPixelsPerMm; }
    // An uncorrected size: widths of strokes and text.
    double Size(double AMm) const { return AMm * FPixelsPerMm; }

    void Fill(double ALeft, double ATop, double ARight, double ABottom) {
        FPainter.fillRect(QRectF(QPointF(ALeft, ATop), QPointF(ARight, ABottom)), Qt::black);
    }

    void Text(const QRectF &ABox, int AFlags, const QString &AText, double AHeightMm) {
        QFont Font("Sans Serif");
        Font.setPixelSize(std::max(1, qRound(Size(AHeightMm))));
        FPainter.setFont(Font);
        FPainter.drawText(ABox, AFlags, AText);
    }

    // The line across the paper, millimetres above it (outside), 100-mil steps below it.
    void LineAcross(double ALengthMm) {
        const double Top = Y(0), Bottom = Y(0) + Size(LineWidth);
        Fill(X(0), Top, X(ALengthMm), Bottom);
        for (int Mm = 1; Mm <= ALengthMm; ++Mm) {
            TickAcross(X(Mm), X(ALengthMm), Top, Top - Size(TickLength(Mm)));
            if (Mm % 10 == 0)
                Text(QRectF(X(Mm) - Size(10), Top - Size(4 + LabelHeight * 1.3), Size(20),
                            Size(LabelHeight * 1.3)),
                     Qt::AlignHCenter | Qt::AlignBottom, QString::number(Mm), LabelHeight);
        }
        for (int Step = 1; Step * MilStep <= ALengthMm; ++Step) {
            TickAcross(X(Step * MilStep), X(ALengthMm), Bottom, Bottom + Size(TickLength(Step)));
            if (Step % 10 == 0)
                Text(QRectF(X(Step * MilStep) - Size(10), Bottom + Size(4), Size(20),
                            Size(LabelHeight * 1.3)),
                     Qt::AlignHCenter | Qt::AlignTop, QString("%1 in").arg(Step / 10), LabelHeight);
        }
    }

    // The line along the paper, millimetres left of it (outside), 100-mil steps right of it.
    void LineAlong(double ALengthMm) {
        const double Left = X(0), Right = X(0) + Size(LineWidth);
        Fill(Left, Y(0), Right, Y(ALengthMm));
        for (int Mm = 1; Mm <= ALengthMm; ++Mm) {
            TickAlong(Y(Mm), Y(ALengthMm), Left, Left - Size(TickLength(Mm)));
            if (Mm % 10 == 0)
                Text(QRectF(Left - Size(Start), Y(Mm) - Size(LabelHeight), Size(Start - 4),
                            Size(LabelHeight * 2)),
                     Qt::AlignRight | Qt::AlignVCenter, QString::number(Mm), LabelHeight);
        }
        for (int Step = 1; Step * MilStep <= ALengthMm; ++Step) {
            TickAlong(Y(Step * MilStep), Y(ALengthMm), Right, Right + Size(TickLength(Step)));
            if (Step % 10 == 0)
                Text(QRectF(Right + Size(4), Y(Step * MilStep) - Size(LabelHeight), Size(20),
                            Size(LabelHeight * 2)),
                     Qt::AlignLeft | Qt::AlignVCenter, QString("%1 in").arg(Step / 10),
                     LabelHeight);
        }
    }

    // A square outline whose outer edges have the given corrected size.
    void Square(double ALeftMm, double ATopMm, double ASideMm, const QString &ALabel) {
        const double L = X(ALeftMm), T = Y(ATopMm), R = X(ALeftMm + ASideMm),
                     B = Y(ATopMm + ASideMm), W = Size(LineWidth);
        Fill(L, T, R, T + W);
        Fill(L, B - W, R, B);
        Fill(L, T, L + W, B);
        Fill(R - W, T, R, B);
        Text(QRectF(L, B + Size(1), R - L, Size(TextHeight * 1.4)), Qt::AlignHCenter | Qt::AlignTop,
             ALabel, TextHeight);
    }

    // Lines of each ladder width at each width correction, in whole device pixels: three lines
    // a row with gaps as wide as the line is meant to be, so a closing gap shows too.
    void Ladder(double ATopMm, std::int32_t ADpi) {
        // Clear of the long line along the paper and its inch labels.
        const double Labels = 30, Groups = 50, Column = 25, RowHeight = 9, BarHeight = 6;
        for (std::size_t I = 0; I < LadderLineWidthsUm.size(); ++I)
            Text(QRectF(X(Groups + Column * I), Y(ATopMm), Size(Column), Size(TextHeight * 1.4)),
                 Qt::AlignLeft | Qt::AlignTop,
                 QString("%1 mm").arg(LadderLineWidthsUm[I] / 1000.0, 0, 'f', 2), TextHeight);
        for (int Dots = MinWidthDots; Dots <= MaxWidthDots; ++Dots) {
            const double Top = ATopMm + 6 + (Dots - MinWidthDots) * RowHeight;
            Text(QRectF(X(Labels), Y(Top), Size(18), Size(BarHeight)),
                 Qt::AlignLeft | Qt::AlignVCenter,
                 QString("%1%2 dots").arg(Dots > 0 ? "+" : "").arg(Dots), TextHeight);
            for (std::size_t I = 0; I < LadderLineWidthsUm.size(); ++I) {
                const int Width = LadderLineDots(LadderLineWidthsUm[I], ADpi, Dots);
                const int Gap = LadderLineDots(LadderLineWidthsUm[I], ADpi, 0);
                double Left = std::round(X(Groups + Column * I));
                for (int Line = 0; Line < 3; ++Line) {
                    if (Width > 0)
                        Fill(Left - Dots, std::round(Y(Top)), Left - Dots + Width,
                             std::round(Y(Top + BarHeight)));
                    Left += 2 * Gap;
                }
            }
        }
    }

private:
    static double TickLength(int AIndex) {
        return AIndex % 10 == 0 ? 3.5 : AIndex % 5 == 0 ? 2.5 : 1.5;
    }

    // Ticks stay within the line's length, so its ends are where the line ends.
    void TickAcross(double AX, double AEnd, double AFrom, double ATo) {
        const double Half = Size(TickWidth) / 2;
        Fill(AX - Half, std::min(AFrom, ATo), std::min(AX + Half, AEnd), std::max(AFrom, ATo));
    }
    void TickAlong(double AY, double AEnd, double AFrom, double ATo) {
        const double Half = Size(TickWidth) / 2;
        Fill(std::min(AFrom, ATo), AY - Half, std::max(AFrom, ATo), std::min(AY + Half, AEnd));
    }

    QPainter &FPainter;
    double FPixelsPerMm, FXScale, FYScale;
};

} // namespace

void DrawTestPage(QPainter &APainter, std::int32_t ADpi, const QString &APrinterName,
                  std::int32_t AXScale, std::int32_t AYScale) {
    APainter.save();
    APainter.setPen(Qt::black);
    TTestPage Page(APainter, ADpi, AXScale, AYScale);
    Page.LineAcross(TestLineAcrossUm / 1000.0);
    Page.LineAlong(TestLineAlongUm / 1000.0);
    Page.Square(20, 20, MmPerInch, "1 inch");
    Page.Square(60, 20, 25, "25 mm");
    const QString Lines[] = {
        QString("Tavrel test page for %1").arg(APrinterName),
        QString("Correction used: %1 % across the paper, %2 % along the paper")
            .arg(QString::fromStdString(CorrectionText(AXScale)),
                 QString::fromStdString(CorrectionText(AYScale))),
        "Measure both long lines from end to end in mm and type the lengths under \"From a "
        "measured test page\" in the Tavrel tab of the print dialog.",
    };
    double Top = 60;
    for (const QString &Line : Lines) {
        const QRectF Box(QPointF(Page.X(10), Page.Y(Top)), QPointF(Page.X(135), Page.Y(Top + 15)));
        Page.Text(Box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Line, TextHeight);
        Top += 10;
    }
    Page.Text(QRectF(QPointF(Page.X(30), Page.Y(95)), QPointF(Page.X(150), Page.Y(108))),
              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
              "Artwork width correction: each row prints its lines with that many dots added to "
              "every edge. Choose the row whose lines and gaps measure their true width, and set "
              "it under Width correction in the Tavrel tab.",
              TextHeight);
    Page.Ladder(110, ADpi);
    APainter.restore();
}
