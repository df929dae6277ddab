// The Finger window: asks a host's finger service about "user@host" and
// shows the answer line by line. ShowFingerWindow makes a new window each
// time; the newest is FrmFinger.
#pragma once

#include <QPointer>
#include <QWidget>

#include <string>

class QComboBox;
class QLabel;
class QToolButton;
class TGConsole;
class TKelvFinger;

class TFrmFinger : public QWidget {
    Q_OBJECT
public:
    static constexpr int MaxLines = 200;
    // Received text held while it has no line feed; a longer line is cut.
    static constexpr size_t MaxBuffer = 64 * 1024;
    static constexpr const char* SampleAddress = "user@example.com";

    explicit TFrmFinger(QWidget* parent = nullptr);

    QComboBox* Address = nullptr;
    QToolButton* BtnFinger = nullptr;
    QToolButton* BtnCancel = nullptr;
    TGConsole* FingerWin = nullptr;
    QLabel* StatusBar1 = nullptr;
    TKelvFinger* FingerCli1 = nullptr;

    void StartFinger(const std::string& Query);
    const std::string& Host() const { return host_; }
    bool Busy() const { return busy_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetBusy(bool Busy);
    void SetStatus(const std::string& Text);
    void AddLine(const std::string& Text);
    void DataAvailable(int Error);
    void QueryDone(int Error);
    void UpdateFingerButton();

    std::string buffer_;
    std::string host_;
    std::string query_;
    bool busy_ = false;
    bool skipping_ = false; // the rest of a cut line is dropped
};

// The newest finger window, or null once it is gone.
extern QPointer<TFrmFinger> FrmFinger;
// Makes a new finger window, keeps it in FrmFinger and shows it.
TFrmFinger* ShowFingerWindow();
