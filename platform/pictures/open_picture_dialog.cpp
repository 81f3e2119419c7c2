// SPDX-License-Identifier: MIT
#include "platform/pictures/open_picture_dialog.h"

#include "platform/controls/application.h"
#include "platform/pictures/picture_preview.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QTreeView>

namespace {
// The column of QFileSystemModel that holds a file's size.
constexpr int SizeColumn = 1;
} // namespace

#include <optional>

TOpenPictureDialog::TOpenPictureDialog(QObject *AParent) : QObject(AParent) {}

bool TOpenPictureDialog::Execute() {
    std::optional<QString> Answer;
    if (FNextAnswer != naShowDialog) {
        if (FNextAnswer == naConfirm)
            Answer = FNextFileName;
        FNextAnswer = naShowDialog;
    } else {
        // Qt's own dialog, as the preview pane goes into its layout.
        QFileDialog Dialog(TApplication::DialogParent());
        Dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
        Dialog.setAcceptMode(QFileDialog::AcceptOpen);
        Dialog.setFileMode(QFileDialog::AnyFile);
        QStringList NameFilters;
        // The shown text keeps its semicolons; the hidden last parentheses give Qt the patterns.
        for (const TFilter &Filter : Filters)
            NameFilters << QStringLiteral("%1 (%2)").arg(QLatin1String(Filter.Shown),
                                                         QLatin1String(Filter.Patterns));
        Dialog.setNameFilters(NameFilters);
        // Qt sizes the Size column for "128.88 GB" and cuts "26.52 KiB" short in the middle.
        if (auto *Details = Dialog.findChild<QTreeView *>(QStringLiteral("treeView")))
            Details->header()->setSectionResizeMode(SizeColumn, QHeaderView::ResizeToContents);
        auto *Preview = new TPicturePreview(&Dialog);
        if (auto *Grid = qobject_cast<QGridLayout *>(Dialog.layout()))
            Grid->addWidget(Preview, 0, Grid->columnCount(), Grid->rowCount(), 1);
        connect(&Dialog, &QFileDialog::currentChanged, Preview, &TPicturePreview::showFile);
        if (!FFileName.isEmpty()) {
            Dialog.selectFile(FFileName);
            Preview->showFile(FFileName);
        }
        if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
            Answer = Dialog.selectedFiles().constFirst();
    }
    if (!Answer)
        return false;
    FFileName = QFileInfo(*Answer).absoluteFilePath();
    return true;
}
