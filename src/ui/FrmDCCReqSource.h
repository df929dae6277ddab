// The DCC request dialogs: "DCC Send Request" (someone offers a file) and
// "DCC Chat Request" (someone offers a chat). Both refuse by themselves
// after a count-down of 360 seconds that any touch stops for good. They are
// shown without blocking (open()); their result is 1 accept, 2 refuse, 5
// ignore the user.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// The count-down and the three buttons both request dialogs share.
class TDccRequestForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int CountDownSeconds = 360;

    explicit TDccRequestForm(QWidget* parent);

    QLabel* Heading = nullptr;
    QPushButton* BtnAccept = nullptr;
    QPushButton* BtnRefuse = nullptr;
    QPushButton* BtnIgnore = nullptr;
    QTimer* CountDownTimer = nullptr;
    int CountDown() const { return countDown_; }
    bool Touched() const { return touched_; }
    // One second of the count-down: "Refuse = N", then at 0 refused.
    void Tick();
    // Stops the count-down for good.
    void Touch();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A label that counts as a touch when clicked.
    QLabel* TouchLabel(const QString& Text);
    // Accept, Refuse and Ignore User, right-aligned.
    class QHBoxLayout* ButtonRow();

private:
    int countDown_ = CountDownSeconds;
    bool touched_ = false;
    bool started_ = false;
};

class TFrmDCCReq : public TDccRequestForm {
    Q_OBJECT
public:
    explicit TFrmDCCReq(QWidget* parent = nullptr);

    QLineEdit* RzButtonEdit1 = nullptr; // the save path
    QPushButton* BtnBrowse = nullptr;
    QCheckBox* CheckBox2 = nullptr;     // resume
    QCheckBox* CheckBox1 = nullptr;     // minimise
    QLabel* LblName = nullptr;
    QLabel* LblSize = nullptr;
    QLabel* Icon = nullptr;

    // Fills the texts: who offers, the name, the size, the save path and,
    // when ExistingSize is 0 or more, "&Resume From <size>".
    void Fill(const std::string& Nick, const std::string& UserHost, const std::string& FileName, int64_t Size,
              const std::string& Path, int64_t ExistingSize, bool Minimize);
    void SetFileIcon(const std::string& FileName);
    // The path as accepted: its file name made safe.
    std::string AcceptedPath() const { return accepted_; }
    // The resume box counts: shown, enabled and ticked.
    bool ResumeChosen() const;
    // Told at once when "&Minimize Window" is clicked.
    std::function<void(bool)> OnMinimizeClicked;

    void AcceptClicked();

private:
    void PathEdited();
    void Browse();
    std::string accepted_;
};

class TFrmChatReq : public TDccRequestForm {
    Q_OBJECT
public:
    explicit TFrmChatReq(QWidget* parent = nullptr);

    QCheckBox* CheckBox1 = nullptr; // minimise
    void Fill(const std::string& Nick, const std::string& UserHost, bool Minimize);
    std::function<void(bool)> OnMinimizeClicked;
};

// "DCC Chat": which nick to offer a chat to.
class TFrmDCCChatUser : public QDialog {
    Q_OBJECT
public:
    explicit TFrmDCCChatUser(QWidget* parent = nullptr);
    class QComboBox* RzComboBox1 = nullptr;
    QPushButton* BtnOK = nullptr;
    // Without a connection the nick box is disabled and nothing can be offered.
    void SetConnected(bool Connected);
    std::string Nick() const;
};

class TServer;
// Runs "DCC Chat" (without blocking) and offers a chat to the typed nick
// through Server, found again by its id; Server null or not connected
// shows the box disabled.
void ShowDccChatUserDialog(TServer* Server);
