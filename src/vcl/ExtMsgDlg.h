// A message dialog built in code like the standard message box (icon,
// word-wrapped text, a centred row of buttons), with an optional count-down
// on the default button that answers the dialog when it runs out, and an
// optional check box whose state the caller reads afterwards.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

enum TMsgDlgType : uint8_t { mtWarning = 0, mtError, mtInformation, mtConfirmation, mtCustom };

// Button kinds, in the order the buttons are laid out.
enum TMsgDlgBtn : uint8_t {
    mbYes = 0, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
constexpr int MsgDlgBtnCount = 11;
// A set of buttons: bit N stands for kind N.
using TMsgDlgButtons = uint16_t;
constexpr TMsgDlgButtons MsgBtn(TMsgDlgBtn Kind) { return TMsgDlgButtons(1u << Kind); }
constexpr TMsgDlgButtons mbYesNo = MsgBtn(mbYes) | MsgBtn(mbNo);
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgBtn(mbCancel);
constexpr TMsgDlgButtons mbOKCancel = MsgBtn(mbOK) | MsgBtn(mbCancel);

// Modal results.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrAll = 8;
constexpr int mrNoToAll = 9;
constexpr int mrYesToAll = 10;

struct TMsgDlgStruct {
    // The default button; used only when a count-down runs.
    uint8_t DefaultButton = mbOK;
    // Seconds of the count-down; -1 for none; clamped to -1..256.
    int32_t Timeout = -1;
    // Font of the dialog; empty for the system's message font.
    std::string FontName;
    bool ShowCheckBox = false;
    bool CheckBoxChecked = false;
    std::string CheckBoxCaption;
};

// The check box state of the last dialog (false when it had none).
extern bool ExtMsgCheckState;

// The control name, caption and modal result of each button kind.
struct TMsgDlgButtonInfo {
    const char* Name;
    const char* Caption;
    int Result;
};
extern const std::array<TMsgDlgButtonInfo, MsgDlgBtnCount> MsgDlgButtonInfo;

class TExtMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TExtMessageForm(QWidget* parent = nullptr);

    QLabel* Image = nullptr;   // null without an icon
    QLabel* Message = nullptr;
    QCheckBox* CheckBox = nullptr; // null without a check box
    QTimer* CountDownTimer = nullptr;
    int HelpContext = 0;
    std::string HelpFileName;

    // The button of Kind; null when it is not shown.
    QPushButton* Button(TMsgDlgBtn Kind) const { return buttons_[Kind]; }
    QPushButton* CountDownButton() const { return countDownButton_; }
    int DefaultResult() const { return defaultResult_; }
    int SecondsLeft() const { return secondsLeft_; }
    // One tick of the 1000 ms count-down timer (it starts when the dialog
    // is first shown).
    void CountDownTick();

protected:
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend TExtMessageForm* CreateExtMessageDialog(const std::string&, TMsgDlgType, TMsgDlgButtons,
                                                   const TMsgDlgStruct&);
    std::array<QPushButton*, MsgDlgBtnCount> buttons_{};
    QPushButton* countDownButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    QString defaultCaption_;
    int defaultResult_ = mrNone;
    int cancelResult_ = mrCancel;
    bool started_ = false;
    int totalMs_ = 0;
    int secondsLeft_ = 0;
    int elapsedMs_ = 0;
};

// Builds the dialog without showing it (the caller owns it).
TExtMessageForm* CreateExtMessageDialog(const std::string& Msg, TMsgDlgType DlgType,
                                        TMsgDlgButtons Buttons, const TMsgDlgStruct& Opts);
// Shows the dialog modally at X, Y (each when 0 or more; centred on the
// screen when both are negative) and returns its modal result.
int ExtMessageDlgPosHelp(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                         const TMsgDlgStruct& Opts, int HelpCtx, int X, int Y,
                         const std::string& HelpFileName);
int ExtMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                  const TMsgDlgStruct& Opts, int HelpCtx);
// A Yes/No confirmation in the application font whose count-down of
// Timeout seconds answers No, with the "&Ask Next Time" box (AskNext in
// and out); true for Yes.
bool ConfirmAskNextTime(const std::string& Msg, int Timeout, bool& AskNext);
