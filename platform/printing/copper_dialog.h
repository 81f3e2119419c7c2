// SPDX-License-Identifier: MIT
#pragma once

#include "core/artwork.h"

#include <QDialog>
#include <QImage>

#include <optional>

class QLabel;
class QListWidget;

// Which colours of a capture are copper: its main colours by area as swatches to tick, and the
// artwork they make beside them.
class TCopperDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCopperDialog(QWidget *AParent = nullptr);

    // The colours ticked at OK, or nothing on Cancel. ACurrent starts ticked.
    std::optional<TColours> Execute(const QImage &APicture, const TColours &ACurrent);

    // For tests: the next Execute answers this without showing the dialog.
    void setNextAnswer(std::optional<TColours> AAnswer) { FNextAnswer = std::move(AAnswer); }

    // The colours ticked now.
    TColours Ticked() const;

private:
    void ShowPreview();

    QListWidget *FColours;
    QLabel *FPreview;
    QImage FPicture;
    std::optional<std::optional<TColours>> FNextAnswer;
};
