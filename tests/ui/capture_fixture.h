// SPDX-License-Identifier: MIT
#pragma once

#include "tests/ui/form_fixture.h"
#include "tools/pad_capture.h"

// The window on a capture the test draws itself.
class TCaptureFormTest : public TFormTest {
protected:
    // ACapture written into the temporary folder as AName and opened, with the reference hint
    // shown, which begins the marking stage.
    void OpenCapture(const padcapture::TCapture &ACapture, const QString &AName) {
        const QString Path = TempPath(AName);
        WriteFile(Path, QByteArray::fromStdString(padcapture::EncodeBmp(ACapture)));
        Open(Path);
        ASSERT_EQ(Form->Image1->picture().width(), ACapture.Width);
        Form->Timer3Timer();
    }
};
