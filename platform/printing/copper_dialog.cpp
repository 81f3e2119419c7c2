// SPDX-License-Identifier: MIT
#include "platform/printing/copper_dialog.h"

#include "platform/printing/artwork_print.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The preview fits in a square of this side, keeping the picture's aspect.
constexpr int PreviewSide = 320;

// Same size as the list's icon size, with a dark grey border; the adjusted rect keeps the border's
// right and bottom edge inside the pixmap.
QIcon Swatch(std::uint32_t AColour) {
    QPixmap Pixmap(32, 20);
    Pixmap.fill(QColor::fromRgb(AColour));
    QPainter Painter(&Pixmap);
    Painter.setPen(Qt::darkGray);
    Painter.drawRect(Pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(Pixmap);
}

// One decimal, e.g. 250 of 1000 gives 25.0; empty when the total is zero.
QString PercentText(std::uint64_t APixels, std::uint64_t ATotal) {
    return ATotal == 0 ? QString()
                       : QString::number(100.0 * double(APixels) / double(ATotal), 'f', 1);
}

} // namespace

TCopperDialog::TCopperDialog(QWidget *AParent) : QDialog(AParent) {
    setWindowTitle("Copper colours");
    FColours = new QListWidget;
    FColours->setObjectName("copperColours");
    FColours->setIconSize(QSize(32, 20));
    FPreview = new QLabel;
    FPreview->setObjectName("copperPreview");
    FPreview->setMinimumSize(PreviewSide, PreviewSide);
    FPreview->setAlignment(Qt::AlignCenter);
    auto *Help = new QLabel("Tick the colours of the copper: they print solid black in artwork, "
                            "everything else white. The capture's colours, commonest first.");
    Help->setWordWrap(true);
    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto *Columns = new QHBoxLayout;
    Columns->addWidget(FColours, 1);
    Columns->addWidget(FPreview);
    auto *Layout = new QVBoxLayout(this);
    Layout->addWidget(Help);
    Layout->addLayout(Columns, 1);
    Layout->addWidget(Buttons);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Every tick or untick redraws the preview.
    connect(FColours, &QListWidget::itemChanged, this, [this] { ShowPreview(); });
}

std::optional<TColours> TCopperDialog::Execute(const QImage &APicture, const TColours &ACurrent) {
    // A test answer returns at once and leaves the list and FPicture as they were.
    if (FNextAnswer) {
        const std::optional<TColours> Answer = *FNextAnswer;
        FNextAnswer.reset();
        return Answer;
    }
    // Kept for ShowPreview, which redraws from it on each tick.
    FPicture = APicture;
    {
        // Filling the list is no ticking.
        const QSignalBlocker Quiet(FColours);
        FColours->clear();
        std::vector<TColourArea> Main = CaptureMainColours(APicture);
        // A chosen colour too rare to be a main one still shows, so it can be unticked.
        for (std::uint32_t Colour : ACurrent)
            if (std::none_of(Main.begin(), Main.end(),
                             [&](const TColourArea &A) { return A.Colour == Colour; }))
                Main.push_back({Colour, 0});
        // Percentages are of the listed colours' area, not of the whole capture.
        std::uint64_t Total = 0;
        for (const TColourArea &Area : Main)
            Total += Area.Pixels;
        for (const TColourArea &Area : Main) {
            const QString Hex = QString::fromStdString(CopperText({Area.Colour}));
            auto *Item = new QListWidgetItem(
                Swatch(Area.Colour),
                Area.Pixels ? QString("%1   %2 %").arg(Hex, PercentText(Area.Pixels, Total)) : Hex);
            // Ticked reads the colour back from here.
            Item->setData(Qt::UserRole, QVariant::fromValue(Area.Colour));
            Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // Ticked only on an exact match with a current colour, not within the tolerance.
            Item->setCheckState(std::find(ACurrent.begin(), ACurrent.end(), Area.Colour) !=
                                        ACurrent.end()
                                    ? Qt::Checked
                                    : Qt::Unchecked);
            FColours->addItem(Item);
        }
    }
    ShowPreview();
    // Cancel gives nullopt; OK gives the ticked colours, which may be none.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return Ticked();
}

// In list order, so commonest first with rare chosen colours last.
TColours TCopperDialog::Ticked() const {
    TColours Colours;
    for (int I = 0; I < FColours->count(); ++I)
        if (FColours->item(I)->checkState() == Qt::Checked)
            Colours.push_back(FColours->item(I)->data(Qt::UserRole).value<std::uint32_t>());
    return Colours;
}

void TCopperDialog::ShowPreview() {
    const TColours Copper = Ticked();
    if (FPicture.isNull() || Copper.empty()) {
        FPreview->setPixmap(QPixmap());
        FPreview->setText("No copper ticked");
        return;
    }
    // E.g. 1000 x 500 scales to 320 x 160; a very thin picture can scale to zero, hence the
    // minimum of 1.
    const QSize Size = FPicture.size().scaled(PreviewSide, PreviewSide, Qt::KeepAspectRatio);
    FPreview->setPixmap(QPixmap::fromImage(
        ArtworkPreview(FPicture, Copper, std::max(1, Size.width()), std::max(1, Size.height()))));
}
