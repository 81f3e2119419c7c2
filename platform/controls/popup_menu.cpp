// SPDX-License-Identifier: MIT
#include "platform/controls/popup_menu.h"

#include <QSet>

TPopupMenu::TPopupMenu(QWidget *AParent) : QMenu(AParent) {
    // Runs on every aboutToShow, so items added or renamed since the last opening get accelerators
    // as well.
    connect(this, &QMenu::aboutToShow, this, &TPopupMenu::AssignAccelerators);
}

QChar TPopupMenu::AcceleratorOf(const QString &ACaption) {
    // A doubled "&" is skipped as a literal ampersand: "Save && &Quit" gives Q, "A&&B" gives none,
    // and a final "&" counts for nothing.
    for (qsizetype Index = 0; Index + 1 < ACaption.size(); ++Index) {
        if (ACaption[Index] != u'&')
            continue;
        if (ACaption[Index + 1] != u'&')
            return ACaption[Index + 1];
        ++Index;
    }
    return {};
}

void TPopupMenu::AssignAccelerators() {
    // A first pass reserves every existing accelerator, upper-cased, before any item chooses. As a
    // result, "f" and "F" clash.
    QSet<QChar> Taken;
    for (const QAction *Item : actions())
        if (const QChar Accelerator = AcceleratorOf(Item->text()); !Accelerator.isNull())
            Taken.insert(Accelerator.toUpper());
    for (QAction *Item : actions()) {
        QString Caption = Item->text();
        if (Item->isSeparator() || !AcceleratorOf(Caption).isNull())
            continue;
        for (qsizetype Index = 0; Index < Caption.size(); ++Index) {
            const QChar Character = Caption[Index].toUpper();
            if (Character.isLetterOrNumber() && !Taken.contains(Character)) {
                Taken.insert(Character);
                // With S taken, "Save as" becomes "S&ave as".
                Caption.insert(Index, u'&');
                Item->setText(Caption);
                break;
            }
        }
    }
}
