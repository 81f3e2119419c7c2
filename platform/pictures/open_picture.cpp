// SPDX-License-Identifier: MIT
#include "platform/pictures/open_picture.h"

#include "platform/jobs/job_runner.h"
#include "platform/pictures/picture_file.h"

#include <QFileInfo>

#include <cmath>

std::optional<QImage> OpenPictureFile(QWidget *AWindow, const QString &AFileName) {
    TJobRunner Runner(AWindow);
    QImage Picture;
    const auto Read = [&Picture, AFileName](TJobRunner &ARunner) {
        // Progress goes in thousandths: a fraction of 0.4567 gives lround(456.7), so 457 of 1000.
        constexpr int Steps = 1000;
        const auto Progress = [&ARunner](double AFraction) {
            ARunner.SetProgress(static_cast<int>(std::lround(AFraction * Steps)), Steps);
        };
        // The lambda holds Picture by reference and writes it on the worker thread; it is read
        // here only after Run has returned.
        Picture = LoadPictureFile(AFileName, {}, ARunner.StopToken(), Progress).Picture;
    };
    try {
        Runner.Run(QStringLiteral("Opening %1").arg(QFileInfo(AFileName).fileName()), Read);
    } catch (const ECancelled &) {
        return std::nullopt;
    }
    // ECancelled covers a stop that the reader noticed; this check covers one it did not.
    if (Runner.StopRequested())
        return std::nullopt;
    return Picture;
}
