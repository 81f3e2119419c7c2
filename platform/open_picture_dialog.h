// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// The open-file dialog for pictures, with a preview pane. FileName keeps the file confirmed
// last; a cancel leaves it as it was.
class TOpenPictureDialog : public QObject {
    Q_OBJECT
public:
    struct TFilter {
        const char *Shown;
        const char *Patterns; // separated by blanks
    };
    static constexpr std::array<TFilter, 6> Filters{{
        {"All (*.bmp;*.ico;*.emf;*.wmf;*.png)", "*.bmp *.ico *.emf *.wmf *.png"},
        {"Bitmaps (*.bmp)", "*.bmp"},
        {"PNG images (*.png)", "*.png"},
        {"Icons (*.ico)", "*.ico"},
        {"Enhanced Metafiles (*.emf)", "*.emf"},
        {"Metafiles (*.wmf)", "*.wmf"},
    }};

    explicit TOpenPictureDialog(QObject *AParent = nullptr);

    QString FileName() const { return FFileName; }

    // Shows the dialog modally; true when the user confirmed a file.
    bool Execute();

    // The next Execute answers without showing the dialog, confirming AFileName or cancelling:
    // for tests, and for the file named on the command line.
    void setNextFileName(const QString &AFileName) { FNextAnswer = AFileName; }
    void setNextCancel() { FNextAnswer = std::optional<QString>(); }

private:
    QString FFileName;
    std::optional<std::optional<QString>> FNextAnswer;
};
