// SPDX-License-Identifier: MIT
#include "platform/printing/copper_dialog.h"

#include "tests/platform/print_output_check.h"
#include "tests/platform/test_application.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class CopperDialogTest : public TWidgetTest {};

// The capture's colours by area, the chosen ones ticked; ticking another changes the preview,
// and OK gives the ticked colours; Cancel gives nothing.
TEST_F(CopperDialogTest, ListsTheMainColoursToTickWithAPreview) {
    const QImage Board = MakeArtworkBoard();
    TCopperDialog Dialog;
    auto *Colours = Dialog.findChild<QListWidget *>("copperColours");
    auto *Preview = Dialog.findChild<QLabel *>("copperPreview");
    ASSERT_TRUE(Colours && Preview);
    QStringList Shown;
    QImage Before, After;
    QTimer::singleShot(0, &Dialog, [&] {
        for (int I = 0; I < Colours->count(); ++I)
            Shown << Colours->item(I)->text().section(' ', 0, 0) +
                         (Colours->item(I)->checkState() == Qt::Checked ? "+" : "");
        Before = Preview->pixmap().toImage();
        for (int I = 0; I < Colours->count(); ++I)
            if (Colours->item(I)->text().startsWith("#f0f0f0"))
                Colours->item(I)->setCheckState(Qt::Checked);
        After = Preview->pixmap().toImage();
        Dialog.accept();
    });
    const std::optional<TColours> Chosen = Dialog.Execute(Board, {ArtworkCopper});
    // Board, copper, silkscreen and the holes' black, largest first.
    EXPECT_EQ(Shown, (QStringList{"#10304a", "#c87533+", "#f0f0f0", "#000000"}));
    EXPECT_EQ(Chosen, (TColours{ArtworkCopper, 0xf0f0f0}));
    ASSERT_FALSE(Before.isNull());
    EXPECT_NE(Before, After) << "the silkscreen shows as copper in the preview";

    QTimer::singleShot(0, &Dialog, [&] { Dialog.reject(); });
    EXPECT_EQ(Dialog.Execute(Board, {ArtworkCopper}), std::nullopt);
}

} // namespace
