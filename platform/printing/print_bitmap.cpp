// SPDX-License-Identifier: MIT
#include "platform/printing/print_bitmap.h"

#include "core/print_options.h"
#include "core/printing.h"
#include "platform/controls/application.h"
#include "platform/jobs/job_runner.h"
#include "platform/printing/artwork_print.h"
#include "platform/printing/printable_layout.h"
#include "platform/printing/printed_picture.h"
#include "platform/printing/test_page.h"

#include <QPrinterInfo>
#include <QTransform>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <stop_token>
#include <string>

namespace {

// Paints the page: the picture stretched into ARect, or a page that places itself. A large page
// asks AStop as it goes and stops early, leaving the page for the job to drop.
using TDrawPage =
    std::function<void(QPainter &ACanvas, const TPrintRect &ARect, const std::stop_token &AStop)>;

// The job's steps on the runner's thread. A cancelled job skips the drawing and delivers nothing.
class TQtPrintJob : public TPrintJob {
public:
    TQtPrintJob(TPrinter &APrinter, TJobRunner &ARunner, const TDrawPage &ADraw)
        : FPrinter(APrinter), FRunner(ARunner), FDraw(ADraw) {}

    void BeginJob(std::int32_t APrinterDpi) override { FPrinter.BeginDoc(APrinterDpi); }
    void EndJob() override {
        FRunner.SetStep(QStringLiteral("Sending to %1").arg(FPrinter.Destination()));
        FWarning = FPrinter.EndDoc([this] { return FRunner.StopRequested(); });
    }
    void AbortJob() override { FPrinter.AbortDoc(); }

    void DrawPictureStretched(const TPrintRect &ARect) override {
        if (!FRunner.StopRequested())
            FDraw(FPrinter.Canvas(), ARect, FRunner.StopToken());
    }

    // Why the destination took the page but will not print it soon, or "".
    const std::string &Warning() const { return FWarning; }

private:
    TPrinter &FPrinter;
    TJobRunner &FRunner;
    const TDrawPage &FDraw;
    std::string FWarning;
};

// Every page goes out this way: on a printer of the job's own, on the runner's worker thread,
// while the window waits. A warning about the destination follows the end of the job.
void RunJob(TPrinter &APrinter, QWidget *AWindow, const TPrintRect &ARect, std::int32_t ADpi,
            const TDrawPage &ADraw) {
    TJobRunner Runner(AWindow);
    std::string Warning;
    Runner.Run(QStringLiteral("Preparing the page"), [&](TJobRunner &ARunner) {
        TQtPrintJob Job(APrinter, ARunner, ADraw);
        RunPrintJob(Job, ARect, ADpi);
        Warning = Job.Warning();
    });
    if (!Warning.empty())
        TApplication::ShowWarning(QString::fromStdString(Warning));
}

class TQtPrintFacility : public TPrintFacility {
public:
    TQtPrintFacility(TPrinterSetupDialog &ADialog, const QImage &APicture, double ATurnDegrees)
        : FDialog(ADialog), FPicture(APicture), FTurnDegrees(ATurnDegrees) {}

    bool ShowSetupDialog() override { return FDialog.Execute(); }

    TPrintPage Page(std::int32_t APrinterDpi) override {
        return PrintPageOf(PrintableLayout(FDialog.Printer().Device()), std::abs(APrinterDpi));
    }

    TPrintOptions Options() override { return FDialog.Options(); }

    bool ConfirmCutOff(const std::string &AVerdict) override {
        return FDialog.ConfirmCutOff(QString::fromStdString(AVerdict));
    }

    void RunJob(const TPrintRect &ARect, std::int32_t APrinterDpi, bool ANegative) override {
        // The job's own printer and picture: nothing the window does later reaches them.
        TPrinter Printer;
        Printer.CopySettingsOf(FDialog.Printer());
        const QImage Picture = FPicture;
        const TPrintOptions Options = FDialog.Options();
        const TColours Copper = FDialog.Copper();
        // A turned capture is turned back about its centre in its own pixels, before any mirror
        // (a mirror reverses the turn), so that its rows print level in colour and artwork
        // alike; TurnedBounds is what the page was checked for.
        const TPageTurn Turn = PageTurn(ARect, Picture.width(), Picture.height(), FTurnDegrees);
        const QTransform Turned(Turn.M11, Turn.M12, Turn.M21, Turn.M22, Turn.Dx, Turn.Dy);
        if (Options.Artwork && !Copper.empty()) {
            ::RunJob(Printer, qobject_cast<QWidget *>(FDialog.parent()), ARect, APrinterDpi,
                     [&](QPainter &ACanvas, const TPrintRect &ARect, const std::stop_token &AStop) {
                         // Its edges then follow the turned grid rather than the printer's.
                         ACanvas.setTransform(Turned, true);
                         DrawArtwork(ACanvas, Picture, ARect, std::abs(APrinterDpi), Copper,
                                     Options.WidthDots, Options.Drill, ANegative, AStop);
                     });
            return;
        }
        ::RunJob(Printer, qobject_cast<QWidget *>(FDialog.parent()), ARect, APrinterDpi,
                 [Picture, ANegative, Turned](QPainter &ACanvas, const TPrintRect &ARect,
                                              const std::stop_token &AStop) {
                     ACanvas.save();
                     ACanvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
                     ACanvas.setRenderHint(QPainter::LosslessImageRendering, true);
                     // One transform places the whole picture, each band at its own rows, so the
                     // output keeps every source pixel and a reversed side simply mirrors it; the
                     // turn keeps the samples the picture's own.
                     ACanvas.setTransform(Turned, true);
                     ACanvas.translate(ARect.Left, ARect.Top);
                     ACanvas.scale((double(ARect.Right) - ARect.Left) / Picture.width(),
                                   (double(ARect.Bottom) - ARect.Top) / Picture.height());
                     DrawPictureInBands(ACanvas, Picture, ANegative, AStop);
                     ACanvas.restore();
                 });
    }

private:
    TPrinterSetupDialog &FDialog;
    const QImage &FPicture;
    double FTurnDegrees;
};

} // namespace

void PrintBitmap(TPrinterSetupDialog &ADialog, const QImage &APicture, std::int32_t APrinterDpi,
                 const TBitmapResolution &AResolution) {
    ADialog.SetPicture(APicture.size(), APrinterDpi, AResolution);
    TQtPrintFacility Facility(ADialog, APicture, AResolution.TurnDegrees);
    PrintBitmap(Facility, APicture.width(), APicture.height(), APrinterDpi, AResolution);
}

void PrintTestPage(QWidget *AWindow, const QString &AQueue, const TPrintOptions &AOptions,
                   std::int32_t APrinterDpi) {
    CheckPrinterDpi(APrinterDpi);
    if (APrinterDpi == 0)
        throw EPrinter("A test page needs the printer's resolution: type it into Printer DPI");
    TPrinter Printer;
    Printer.SelectQueue(AQueue);
    QPrinter &Device = Printer.Device();
    Device.setPageSize(QPrinterInfo::printerInfo(AQueue).defaultPageSize());
    Device.setPageOrientation(QPageLayout::Portrait);
    const std::int32_t Dpi = std::abs(APrinterDpi);
    // The test page places itself; it has no picture rectangle.
    RunJob(Printer, AWindow, TPrintRect{}, Dpi,
           [&](QPainter &ACanvas, const TPrintRect &, const std::stop_token &) {
               DrawTestPage(ACanvas, Dpi, AQueue, AOptions.XScale, AOptions.YScale);
           });
}
