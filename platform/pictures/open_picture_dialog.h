// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <array>

// The open-file dialog for pictures, with a preview pane. FileName keeps the file confirmed
// last; a cancel leaves it as it was.
class TOpenPictureDialog : public QObject {
    Q_OBJECT
public:
    struct TFilter {
        const char *Shown;
        const char *Patterns; // separated by blanks
    };
    // Only what opens: icons and metafiles never did.
    static constexpr std::array<TFilter, 3> Filters{{
        {"All (*.bmp;*.png)", "*.bmp *.png"},
        {"Bitmaps (*.bmp)", "*.bmp"},
        {"PNG images (*.png)", "*.png"},
    }};

    explicit TOpenPictureDialog(QObject *AParent = nullptr);

    QString FileName() const { return FFileName; }

    // Shows the dialog modally; true when the user confirmed a file.
    bool Execute();

    // The next Execute answers without showing the dialog, confirming AFileName or cancelling:
    // for tests, and for the file named on the command line.
    void setNextFileName(const QString &AFileName) {
        FNextAnswer = naConfirm;
        FNextFileName = AFileName;
    }
    void setNextCancel() { FNextAnswer = naCancel; }

private:
    enum TNextAnswer { naShowDialog, naConfirm, naCancel };

    QString FFileName;
    TNextAnswer FNextAnswer = naShowDialog;
    QString FNextFileName; // for naConfirm
};
