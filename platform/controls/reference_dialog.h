// SPDX-License-Identifier: MIT
#pragma once

#include "core/length.h"

#include <QDialog>

#include <optional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for a reference distance typed with its unit ("2.54 mm", "3900 mil", "4 in"). A text that
// is no such length is refused beside the field with the reason, and OK stays off.
class TReferenceDialog : public QDialog {
    Q_OBJECT
public:
    explicit TReferenceDialog(QWidget *AParent = nullptr);

    // Shows the dialog modally, starting from ACurrent; the length confirmed, or nothing on
    // Cancel.
    std::optional<TLength> Execute(const TLength &ACurrent);
    // The next Execute answers without showing the dialog, as if AText were typed and OK pressed
    // (a refused text then cancels): for tests.
    void setNextText(const QString &AText) { FNextText = AText; }

    QLineEdit *Field() const { return FField; }
    QLabel *Reason() const { return FReason; }
    // OK's state: on only while the field holds a length.
    bool Acceptable() const;

private:
    void Check();

    QLineEdit *FField;
    QLabel *FReason;
    QDialogButtonBox *FButtons;
    std::optional<TLength> FLength;
    std::optional<QString> FNextText;
};
