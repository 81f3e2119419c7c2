// SPDX-License-Identifier: MIT
#pragma once

#include "core/calibration.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/controls/image.h"
#include "platform/controls/label.h"
#include "platform/controls/panel.h"
#include "platform/controls/popup_menu.h"
#include "platform/controls/reference_dialog.h"
#include "platform/controls/scroll_box.h"
#include "platform/controls/shape.h"
#include "platform/controls/speed_button.h"
#include "platform/controls/timer.h"
#include "platform/marking/loupe.h"
#include "platform/pictures/open_picture_dialog.h"
#include "platform/printing/copper_dialog.h"
#include "platform/printing/printer_setup_dialog.h"

#include <QAction>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The program's one window: the tool bar, the picture area, the hint balloon and the
// calibration state. The controls and handlers are public so that tests can drive them;
// every event reaches its handler through TApplication::Guard.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    // AExecutablePath is the running program's full path; the program settings file and the
    // calibration file of the empty bitmap path lie beside it (or in their per-user copies).
    // Tests pass a path in a temporary folder.
    explicit TForm2(const QString &AExecutablePath, QWidget *AParent = nullptr);
    // Saves a printer resolution typed just before, which would be lost otherwise.
    ~TForm2() override;
    // How long a pause in typing the printer resolution is before it is saved.
    static constexpr int PrinterDpiPauseMs = 1000;

    TOpenPictureDialog *OpenPictureDialog1;
    TPanel *Panel1;
    TButton *Button1;
    TButton *Button2;
    TLabel *Label1;
    TPopupMenu *PopupMenu1;
    TMenuItem *N5001;
    TMenuItem *N6001;
    TMenuItem *N7001;
    TMenuItem *N8001;
    TMenuItem *N9001;
    TMenuItem *N10001;
    TMenuItem *N11001;
    TMenuItem *N12001;
    TMenuItem *N13001;
    TMenuItem *N14001;
    TMenuItem *N15001;
    TMenuItem *N16001;
    TMenuItem *N17001;
    TMenuItem *N18001;
    TMenuItem *N19001;
    TMenuItem *N20001;
    TButton *Button4;
    TButton *Button8;
    TButton *Button10;
    TButton *Button11;
    TButton *Button12;
    TSpeedButton *SpeedButton1;
    TSpeedButton *SpeedButton2;
    TSpeedButton *SpeedButton3;
    TSpeedButton *SpeedButton4;
    TSpeedButton *SpeedButton5;
    TLabel *Label2;
    TEdit *Edit1;
    TLabel *Label3;
    TScrollBox *ScrollBox1;
    TShape *Shape2;
    TShape *Shape1;
    TImage *Image1;
    TImage *Image2;
    TLabel *Label4;
    TTimer *Timer1;
    TTimer *Timer2;
    TTimer *Timer3;
    TTimer *Timer4;
    TTimer *Timer5;
    TTimer *Timer6;
    TPrinterSetupDialog *PrinterSetupDialog1;
    // The exact figures, in a strip of their own below the picture area.
    TLabel *ExactStrip;
    // "Type a distance...", last in the "other" button's menu and Ctrl+R in the window.
    TMenuItem *TypeReferenceItem;
    TReferenceDialog *ReferenceDialog;
    // "Mark down...", after "Type a distance..." and Ctrl+D: the next two clicks mark the same
    // reference down a column of pads, for captures whose pixels are not square.
    TMenuItem *MarkDownItem;
    // "Diagonal reference", checkable, after "Mark down..." and Ctrl+Shift+R: the reference runs
    // diagonally on the board, so it is measured along the line between the marks and says
    // nothing of the capture's turn. It acts on the row in force at once, and on the next marks.
    TMenuItem *DiagonalItem;
    // While marking, the pixels around the pointer with the centre a click would take; over the
    // picture area, not in it, so it never counts in the scroll range.
    TLoupe *Loupe;
    // A distance checked with Ctrl+click, over the picture area's bottom left.
    TLabel *CheckLabel;
    // "Copper colours...", Ctrl+K in the window and a button in the print dialog's Tavrel tab.
    QAction *CopperItem;
    TCopperDialog *CopperDialog;

    TCalibration Calibration;

    // Start-up and stages (uTavrel.cpp).
    void FormCreate();
    void SetStage(std::int32_t AStage);

    // The hint balloon (uTavrel_balloon.cpp).
    void ShowBalloon(const QString &AText, int AX);
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    void Timer4Timer();
    void Timer5Timer();
    void Timer6Timer();
    void Image2MouseMove();
    void Button1MouseMove();

    // The event handlers (uTavrel_handlers.cpp).
    void UpdateCalibration();
    void Button1Click();
    void Button2Click();
    void Button3Click(QObject *ASender);
    void Button4Click();
    void Button8Click();
    void Button10Click();
    void Button11Click();
    void Button12Click();
    void N5001Click(QObject *ASender);
    void Image1MouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, int AX, int AY);
    void Edit1KeyUp();
    // Saves the printer resolution in force once the user has finished typing it (Enter, the
    // focus leaving the box, or a pause); a failure is reported, the same one only once.
    void SavePrinterDpi();
    void TypeReferenceClick();
    void MarkDownClick();
    void DiagonalClick();
    void Image1MouseMove(Qt::KeyboardModifiers AShift, int AX, int AY);
    void Image1MouseLeave();
    void CopperClick();

    // The program settings file beside the executable ("Tavrel.ini").
    const std::string &ProgramSettingsFile() const { return FProgramSettingsFile; }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void CreateControls();
    int StripHeight() const;
    void ConnectEvents();
    // The balloon picture shown by Image2 (uTavrel_balloon.cpp).
    static QImage BalloonPicture();
    // The bitmap path: the file shown, whose calibration file the handlers read and write
    // (uTavrel_handlers.cpp).
    std::string BitmapPath() const;
    // The status line, the exact figures, the marker lines and Print, all from the calibration
    // (uTavrel_handlers.cpp).
    void ShowCalibration();
    // AChanged in force, unless it leaves no resolution where there was one: then the warning
    // AWhyNot, and the calibration stays. Returns whether it was taken.
    bool TakeCalibration(TCalibration AChanged, const QString &AWhyNot);
    // A nudge of a mark AMark that is set, then the recompute.
    void Nudge(std::int32_t AMark, const std::function<void()> &AStep);
    // What every choice of a reference shows: "Mark X1", no markers, its hint.
    void ReferenceChosen();
    // The reference as the hints name it: "300 mils", or a typed "2.54 mm".
    QString ReferenceForHint() const;
    // From a reference choice until both marks are set.
    bool Marking() const;
    // The feature under a click, unless Shift asks for the plain column.
    std::optional<TFeatureCentre> FeatureAt(Qt::KeyboardModifiers AShift, int AX, int AY) const;
    // One end of a distance to check (Ctrl+click): never a mark, nothing written.
    void CheckPoint(Qt::KeyboardModifiers AShift, int AX, int AY);
    // The checked distance put away, with a first point still waiting for its second (Esc, or
    // a click without Ctrl).
    void DismissCheck();
    // The open capture's file name, as the window title, the PDF and the print job name it.
    QString CaptureName() const;

    std::string FProgramSettingsFile;
    // The printer resolution the settings file holds, one typed since and not yet saved, and the
    // save's failure last reported.
    std::int32_t FSavedPrinterDpi = 0;
    std::optional<std::int32_t> FPrinterDpiToSave;
    QString FPrinterDpiFailure;
    QTimer *FPrinterDpiPause = nullptr;
    // The file that opened last; a file that fails to open does not replace it.
    QString FBitmapPath;
    bool FMarking = false;
    // The calibration in force could not be written beside its capture.
    bool FUnsaved = false;
    // Where the first mark of this session's marking lies, for a row fit at the second.
    std::optional<TPointMark> FFirstMark;
    // While marking down: whether it began, and its first mark with its uncertainty down.
    bool FMarkingDown = false;
    std::optional<TPointMark> FFirstDown;
    // The second click down: the column fitted, or the two marks as they are.
    void MarkDown(const std::optional<TFeatureCentre> &AFeature, bool AFit, int AX, int AY);
    std::optional<TPointMark> FCheckFrom;
    // The capture's copper colours for artwork and, while there are none, why not.
    TColours FCopper;
    QString FWhyNoCopper;
    // The colour of the pad the first mark of this run snapped to.
    std::optional<std::uint32_t> FFirstMarkColour;
    // Asks for the copper colours and keeps them beside the calibration; nothing on Cancel.
    std::optional<TColours> ChooseCopper(QWidget *AParent);
    // The copper as it stands now, with why there is none, for the print dialog.
    void SetCopper(const TColours &AColours, const QString &AWhyNone);
};
