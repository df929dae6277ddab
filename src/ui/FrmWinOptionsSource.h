// "Properties" of a chat window: for a channel its topic, modes, key,
// limit and ban list besides the display and background options; for the
// other windows only those two tabs. It does not hold up the sessions while
// it is open, and acts on OK through the session's handle.
#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;
class TChannel;
class TFtmIRC;
class TServer;
class TUserProfile;

class TFrmWinOptions : public QDialog {
    Q_OBJECT
public:
    // Channel null for the other window kinds; Form null for a status
    // window. DefaultSection: the window kind's defaults ("DEF_CHAN" ...).
    TFrmWinOptions(TServer* Server, TChannel* Channel, TFtmIRC* Form, const std::string& DefaultSection,
                   QWidget* parent = nullptr);
    ~TFrmWinOptions() override;

    QTabWidget* PageControl = nullptr;
    // "&Channel"
    QComboBox* CmbTopic = nullptr;
    QLabel* LblSetBy = nullptr;
    QLabel* LblSetTime = nullptr;
    QLabel* LblCreated = nullptr;
    QLabel* LblURLCaption = nullptr;
    QLabel* LblURL = nullptr;
    QCheckBox* ChkSecret = nullptr;
    QCheckBox* ChkPrivate = nullptr;
    QCheckBox* ChkInvite = nullptr;
    QCheckBox* ChkAnonymous = nullptr;
    QCheckBox* ChkModerated = nullptr;
    QCheckBox* ChkNoOutside = nullptr;
    QCheckBox* ChkOpsTopic = nullptr;
    QCheckBox* ChkLimit = nullptr;
    QLineEdit* EdtLimit = nullptr;
    QCheckBox* ChkKey = nullptr;
    QLineEdit* EdtKey = nullptr;
    // "&User Lists"
    QTreeWidget* BanList = nullptr;
    QStackedWidget* BanStack = nullptr;
    QLabel* LblBanWait = nullptr;
    QProgressBar* BanAnimation = nullptr;
    // "&Display"
    QCheckBox* ChkDocked = nullptr;
    QCheckBox* ChkLogging = nullptr;
    QCheckBox* ChkStripCodes = nullptr;
    QCheckBox* ChkDeNoise = nullptr;
    QCheckBox* ChkDefaultOptions = nullptr;
    QGroupBox* GrpNickList = nullptr;
    QRadioButton* RbRight = nullptr;
    QRadioButton* RbLeft = nullptr;
    QCheckBox* ChkDefaultPosition = nullptr;
    // "&Background"
    QCheckBox* ChkUseBackground = nullptr;
    QLineEdit* EdtBackground = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QRadioButton* RbBGType[4] = {};
    QCheckBox* ChkDefaultBackground = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

    // Ban-list lines ("mask setter time") collected while it waits.
    std::vector<std::string> BanLines;

    void LoadDisplayOptions();
    void SaveDisplayOptions();
    // The topic, mode and ban changes as lines to the server.
    void SendChannelChanges();
    void SendBanRemovals();
    // The end of the ban list: the rows, or "There are no bans to show.".
    void BanListReceived();
    void FillBanList();

    bool IsChannelDialog() const { return !channel_.empty(); }
    bool WaitsForBans(TServer* Server, const std::string& Channel) const;
    bool BanListDone() const { return banListDone_; }
    const std::string& ChannelName() const { return channel_; }
    int32_t SessionHandle() const { return serverHandle_; }
    // The key, mode and topic lines OK sends, then the ban removals.
    std::vector<std::string> ChannelChangeLines() const;
    std::vector<std::string> BanRemovalLines() const;

private:
    void LoadChannelInfo(TServer* Server, TChannel* Channel);
    void ApplyRights(bool Operator);
    void UpdateBackgroundControls();
    void OkClicked();
    TServer* Session() const;
    TUserProfile* Profile() const;
    std::string DateText(int64_t Seconds, bool Suffix) const;

    int32_t serverHandle_ = 0;
    std::string channel_;
    QPointer<TFtmIRC> form_;
    bool hasWindow_ = false;
    bool channelWindow_ = false;
    std::string windowSection_;
    std::string defaultSection_;
    bool operator_ = true;
    bool banListDone_ = false;
    // What the channel was when the dialog opened (the changes are judged
    // against the record at OK while it still exists).
    std::string modes_;
    std::string key_;
    int32_t limit_ = 0;
    std::string topic_;
};

// The Properties dialog of Channel of Server (nothing when it is not one
// of its channels).
void ShowChannelProperties(TServer* Server, const std::string& Channel);
// The Properties dialog of a chat window; a channel window's is the
// channel's.
void ShowWindowOptions(TFtmIRC* Form);
// The ban-list replies; true when a dialog waiting for Channel of Server
// took them (or a closed dialog's list is being dropped).
bool BanListEntry(TServer* Server, const std::string& Channel, const std::string& Line);
bool BanListEnded(TServer* Server, const std::string& Channel);
// The open Properties dialogs.
std::vector<TFrmWinOptions*> OpenWinOptions();
