// SPDX-License-Identifier: MIT
#pragma once

#include <QImage>
#include <QPageLayout>
#include <QRectF>
#include <QWidget>

// A drawing of the sheet to scale: the paper, its printable area and the picture's box, with the
// part of the box outside the printable area marked as cut off.
class TSheetPreview : public QWidget {
    Q_OBJECT
public:
    explicit TSheetPreview(QWidget *AParent = nullptr);

    // APictureMm: the picture's box on the paper in millimetres, empty for none. A mirrored
    // picture shows its marker reversed. AArtwork, where not null, is drawn in the box as it
    // will print instead of the marker.
    void SetSheet(const QPageLayout &ALayout, const QRectF &APictureMm, bool AMirror,
                  const QImage &AArtwork);
    const QImage &Artwork() const { return FArtwork; }
    const QRectF &PictureMm() const { return FPicture; }

    QSize sizeHint() const override { return {170, 230}; }

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QPageLayout FLayout;
    QRectF FPicture;
    bool FMirror = false;
    QImage FArtwork;
};
