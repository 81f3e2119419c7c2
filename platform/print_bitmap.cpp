/*
 * Links the Print action to Qt's printer. PrintBitmap wraps the setup dialog and the picture in a
 * TQtPrintFacility and passes it, with the picture's size and both resolutions, to the core
 * PrintBitmap. The facility shows the dialog, reports the printable page in device pixels, and
 * runs the job through a TPrintJobRunner. On the runner's worker thread, RunPrintJob drives a
 * TQtPrintJob, which turns each step into calls on the dialog's TPrinter. The dialog, printer,
 * picture and runner are all held by reference and stay alive until PrintBitmap returns.
 */
#include "platform/print_bitmap.h"

#include "core/printing.h"
#include "platform/print_job_runner.h"

#include <QWidget>

#include <cstdlib>

namespace {

const QRgb Black = qRgb(0, 0, 0);
const QRgb White = qRgb(255, 255, 255);

// Qt's PDF engine keeps a 1-bit picture 1 bit deep only when its colour table is exactly
// black, white; every other picture goes out as 8-bit RGB.
QImage AsPrinted(const QImage &APicture) {
    // Only a 1-bit picture whose table is white then black is changed. Its bits are inverted and
    // its table set to black then white, so each pixel keeps its colour. QImage shares its data
    // until written, so invertPixels changes only the copy and the caller's picture stays as it
    // was.
    const QList<QRgb> Colours = APicture.colorTable();
    if (APicture.depth() != 1 || Colours != QList<QRgb>{White, Black})
        return APicture;
    QImage BlackFirst = APicture;
    BlackFirst.invertPixels();
    BlackFirst.setColorTable({Black, White});
    return BlackFirst;
}

// The job's steps on the runner's thread. A cancelled job skips the drawing and delivers nothing.
class TQtPrintJob : public TPrintJob {
public:
    TQtPrintJob(TPrinter &APrinter, const QImage &APicture, TPrintJobRunner &ARunner)
        : FPrinter(APrinter), FPicture(APicture), FRunner(ARunner) {}

    void BeginJob(std::int32_t APrinterDpi) override {
        FRunner.SetStep(TPrintJobRunner::psPreparing);
        FPrinter.BeginDoc(APrinterDpi);
    }
    void EndJob() override {
        FRunner.SetStep(TPrintJobRunner::psSending);
        // EndDoc asks the runner whether Cancel was pressed, so a job cancelled while drawing is
        // dropped instead of delivered.
        FPrinter.EndDoc([this] { return FRunner.Cancelled(); });
    }
    void AbortJob() override { FPrinter.AbortDoc(); }

    void DrawPictureStretched(const TPrintRect &ARect) override {
        if (FRunner.Cancelled())
            return;
        QPainter &Canvas = FPrinter.Canvas();
        const QPrinter &Device = FPrinter.Device();
        // save and restore keep this drawing's clip, hints and transform from reaching later steps
        // on the same canvas.
        Canvas.save();
        Canvas.setClipRect(QRect(0, 0, Device.width(), Device.height()));
        Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
        Canvas.setRenderHint(QPainter::LosslessImageRendering, true);
        // One transform places the whole picture, so the output keeps every source pixel and a
        // reversed side simply mirrors it.
        Canvas.translate(ARect.Left, ARect.Top);
        // The scale is the target's size over the picture's. A 500-pixel-wide picture in a rect
        // from Left 500 to Right 1500 is drawn at 2.0. With Right below Left the factor is
        // negative, and the picture mirrors about the translated corner.
        Canvas.scale((double(ARect.Right) - ARect.Left) / FPicture.width(),
                     (double(ARect.Bottom) - ARect.Top) / FPicture.height());
        Canvas.drawImage(QPointF(0, 0), AsPrinted(FPicture));
        Canvas.restore();
    }

private:
    TPrinter &FPrinter;
    const QImage &FPicture;
    TPrintJobRunner &FRunner;
};

class TQtPrintFacility : public TPrintFacility {
public:
    TQtPrintFacility(TPrinterSetupDialog &ADialog, const QImage &APicture)
        : FDialog(ADialog), FPicture(APicture) {}

    bool ShowSetupDialog() override { return FDialog.Execute(); }

    TPrintPage Page(std::int32_t APrinterDpi) override {
        const QPageLayout Layout = FDialog.Printer().Device().pageLayout();
        // The sign of the printer dpi is dropped, so the printable area is measured in pixels of
        // the dpi's magnitude.
        const QRect Printable = Layout.paintRectPixels(std::abs(APrinterDpi));
        return {Layout.pageSize().name().toStdString(), Printable.width(), Printable.height()};
    }

    void RunJob(const TPrintRect &ARect, std::int32_t APrinterDpi) override {
        TPrinter &Printer = FDialog.Printer();
        // The progress dialog's parent is the setup dialog's parent, or none when that parent is
        // not a widget. Destination names the queue or the file in the Sending step.
        TPrintJobRunner Runner(qobject_cast<QWidget *>(FDialog.parent()), Printer.Destination());
        Runner.Run([&](TPrintJobRunner &ARunner) {
            TQtPrintJob Job(Printer, FPicture, ARunner);
            RunPrintJob(Job, ARect, APrinterDpi);
        });
    }

private:
    TPrinterSetupDialog &FDialog;
    const QImage &FPicture;
};

} // namespace

void PrintBitmap(TPrinterSetupDialog &ADialog, const QImage &APicture, std::int32_t APrinterDpi,
                 std::int32_t ABitmapDpi) {
    TQtPrintFacility Facility(ADialog, APicture);
    PrintBitmap(Facility, APicture.width(), APicture.height(), APrinterDpi, ABitmapDpi);
}
