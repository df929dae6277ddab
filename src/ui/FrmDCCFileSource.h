// The window of one DCC file transfer: progress bar, amount copied, rate
// and time left, "Open", "Open Folder", "Cancel" and "&Close When Transfer
// Completed". It holds its transfer by a guarded pointer and its session by
// id; closing the window ends the transfer.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "rtl/System.h"
#include "ui/IRCWindows.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TDccSocket;
class TServer;

class TFrmDCCFile : public QWidget, public rtl::TObject, public IDccFileForm {
    Q_OBJECT
    RTL_CLASS(TFrmDCCFile, rtl::TObject)
public:
    static constexpr int MaxSamples = 30;

    // Dcc's window (Sending: an outgoing file); Window its registry entry.
    TFrmDCCFile(TServer* Server, TDccSocket* Dcc, TWindow* Window, QWidget* parent = nullptr);
    ~TFrmDCCFile() override;

    QLabel* LblTransfer = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* LblRate = nullptr;   // "Transfer Rate:" value
    QLabel* LblTime = nullptr;   // "Time Remaining:" value
    QLabel* LblStatus = nullptr;
    QLabel* LblPathCaption = nullptr;
    QLabel* LblPath = nullptr;
    QPushButton* BtnOpen = nullptr;
    QPushButton* BtnOpenFolder = nullptr;
    QPushButton* BtnCancel = nullptr;
    QCheckBox* CheckBox1 = nullptr; // close when done
    QTimer* RateTimer = nullptr;

    TServer* TransferServer() const override;
    std::string TransferNick() const override { return nick_; }
    bool Sending() const { return sending_; }
    const std::string& CopiedText() const { return copied_; }
    const std::string& TimeLeftText() const { return timeLeft_; }
    int64_t LastRate() const { return lastRate_; }
    const std::string& TransferText() const { return transferText_; }
    const std::string& ButtonText() const { return buttonText_; }

    void UpdateProgress();
    // One second of the rate timer.
    void RateTick();
    void SetStatus(const std::string& Text);
    // Connected: the timer starts.
    void Started();
    // The transfer ended: the window closes when its box says so, else
    // offers Open and Open Folder.
    void Ended(bool Failed);
    void SetTransferText(const std::string& Text);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int64_t Done() const;
    void ElideLabel();
    // Label's text, its frame made wide enough for it.
    void SetText(QLabel* Label, const std::string& Text);
    // The rate over the whole transfer, in the rate label.
    void ShowAverageRate();

    QPointer<TDccSocket> dcc_;
    int32_t serverId_ = 0;
    TWindow* window_ = nullptr;
    bool sending_ = false;
    int64_t size_ = 0;
    int64_t scale_ = 1; // the bar counts in units of this many bytes (files over 2 GB)
    std::string path_, nick_, fileName_, key_;
    std::string transferText_, copied_, timeLeft_ = "0 secs", buttonText_;
    int64_t lastBytes_ = 0;
    std::deque<int64_t> samples_;
    int64_t lastRate_ = 0;
    QElapsedTimer startClock_; // since the connection
    int64_t startBytes_ = 0;
};

// The window's font name := [Display] AppFont of its transfer's profile
// (its present name when the key is missing), when that font is installed.
void ApplyDCCFileFont(TFrmDCCFile* Form);
// Every DCC file window, docked or floating.
std::vector<TFrmDCCFile*> AllDccFileWindows();
