// SPDX-License-Identifier: MIT
#include "platform/printing/printable_layout.h"

#include "platform/printing/cups_queue.h"

#include <algorithm>

QPageLayout PrintableLayout(const QPrinter &ADevice) {
    QPageLayout Layout = ADevice.pageLayout();
    // Points, so that the margins worked out below and the layout built at the end share one unit,
    // whatever unit the device's layout was in.
    Layout.setUnits(QPageLayout::Point);
    QMarginsF Margins = Layout.margins();
    if (ADevice.outputFormat() == QPrinter::NativeFormat &&
        Layout.orientation() == QPageLayout::Landscape) {
        const QMarginsF Own = Layout.minimumMargins();
        // The paper's edges, from the turned page's left edge round to its bottom.
        const QMarginsF Turned = QueueTurnsLandscapeClockwise(ADevice.printerName())
                                     ? QMarginsF(Own.top(), Own.right(), Own.bottom(), Own.left())
                                     : QMarginsF(Own.bottom(), Own.left(), Own.top(), Own.right());
        // Margins still equal to the queue's own count as unchosen and are replaced outright;
        // otherwise each side keeps the wider of the chosen and the turned minimum. E.g. own left
        // 12, top 18, right 12, bottom 30, turned clockwise, give 18, 12, 30, 12; a chosen left of
        // 20 stays max(20, 18) = 20.
        Margins = Margins == Own ? Turned
                                 : QMarginsF(std::max(Margins.left(), Turned.left()),
                                             std::max(Margins.top(), Turned.top()),
                                             std::max(Margins.right(), Turned.right()),
                                             std::max(Margins.bottom(), Turned.bottom()));
    }
    // Built anew with the constructor's zero minimum margins, so the turned margins are not held
    // to the unturned minimum that Layout carries.
    return QPageLayout(Layout.pageSize(), Layout.orientation(), Margins, QPageLayout::Point);
}

TPrintPage PrintPageOf(const QPageLayout &ALayout, std::int32_t ADpi) {
    const QPageSize Paper = ALayout.pageSize();
    const QRect Printable = ALayout.paintRectPixels(ADpi);
    // A custom size is named by its name, every other size by its key.
    return {(Paper.id() == QPageSize::Custom ? Paper.name() : Paper.key()).toStdString(),
            Printable.width(), Printable.height(),
            ALayout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait};
}
