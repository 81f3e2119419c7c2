// SPDX-License-Identifier: MIT
#include "platform/controls/reference_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReferenceDialog::TReferenceDialog(QWidget *AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Reference distance"));
    auto *Prompt = new QLabel(
        QStringLiteral("The distance between the two points you will mark, with its unit:\n"
                       "2.54 mm, 3900 mil, 4 in (1 mil to 1000 in)"),
        this);
    FField = new QLineEdit(this);
    FField->setObjectName(QStringLiteral("referenceField"));
    FReason = new QLabel(this);
    FReason->setObjectName(QStringLiteral("referenceReason"));
    FReason->setWordWrap(true);
    QPalette Palette = FReason->palette();
    // The reason text is shown in dark red.
    Palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
    FReason->setPalette(Palette);
    FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *Layout = new QVBoxLayout(this);
    Layout->addWidget(Prompt);
    Layout->addWidget(FField);
    Layout->addWidget(FReason);
    Layout->addWidget(FButtons);
    // Every change to the field's text, typed or set by Execute, reparses it and updates FLength,
    // the reason and OK together.
    connect(FField, &QLineEdit::textChanged, this, &TReferenceDialog::Check);
    connect(FButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(FButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TReferenceDialog::Acceptable() const {
    // OK's enabled state doubles as the record of whether the field's text parsed.
    return FButtons->button(QDialogButtonBox::Ok)->isEnabled();
}

void TReferenceDialog::Check() {
    const TParsedLength Parsed = ParseReferenceLength(FField->text().toStdString());
    FLength = Parsed.Length;
    FReason->setText(QString::fromStdString(Parsed.Reason));
    FButtons->button(QDialogButtonBox::Ok)->setEnabled(Parsed.Length.has_value());
}

std::optional<TLength> TReferenceDialog::Execute(const TLength &ACurrent) {
    // The field starts from ACurrent's text, all selected, so typing replaces it.
    FField->setText(QString::fromStdString(LengthText(ACurrent)));
    FField->selectAll();
    FField->setFocus();
    if (FNextText) {
        // The test text passes through the same textChanged path as typing, so Check judges it.
        // Exchange clears it, so only one Execute is answered this way.
        FField->setText(*std::exchange(FNextText, std::nullopt));
        return Acceptable() ? FLength : std::nullopt;
    }
    // Cancel and closing the dialog both give nothing. On OK, FLength holds the parse that enabled
    // OK.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return FLength;
}
