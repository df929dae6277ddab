// "Favourite Channels": the active session's favourite channels (the
// profile's [ChanFolder] section) with description and network; add, edit,
// delete, join or ask for the names of the selected ones, and whether the
// window opens by itself after a logon. Only one is open at a time.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TServer;

// One row: channel, description, network.
struct TFavouriteChannel {
    std::string Channel;
    std::string Description;
    std::string Network;
    bool operator==(const TFavouriteChannel&) const = default;
};

// The rows shown when a profile has no [ChanFolder] section.
extern const std::vector<TFavouriteChannel> BuiltInFavourites;
// One stored [ChanFolder] value split at "|": three fields give channel,
// description and network, two channel and description, one the channel;
// false for any other count.
bool ParseFavourite(const std::string& Value, TFavouriteChannel& Row);

class TFrmChanFolder : public QDialog {
    Q_OBJECT
public:
    explicit TFrmChanFolder(QWidget* parent = nullptr);
    ~TFrmChanFolder() override;

    QLabel* Label1 = nullptr; // the title
    QTreeWidget* ListView1 = nullptr;
    QPushButton* BtnAdd = nullptr;
    QPushButton* BtnEdit = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnJoin = nullptr;
    QPushButton* BtnNames = nullptr;
    QPushButton* BtnClose = nullptr;
    QCheckBox* CheckBox1 = nullptr; // show on connect

    // The rows in list order.
    std::vector<TFavouriteChannel> Rows() const;
    void AddRow(const TFavouriteChannel& Row);
    bool Changed() const { return changed_; }
    void SetChanged() { changed_ = true; }
    // The show step: the application font, and the active session's rows
    // and check box.
    void FormShow();
    // Writes the rows to the active session's profile when they changed.
    void SaveChannels();

    // The buttons' actions.
    void AddClick();
    void EditClick();
    void DeleteClick();
    void JoinClick();
    void NamesClick();
    void RowDoubleClicked();

    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SelectionChanged();
    void Sort();
    std::vector<QTreeWidgetItem*> SelectedInOrder() const;
    bool changed_ = false;
};

// The window while one is open; null otherwise.
TFrmChanFolder* OpenFavouritesWindow();
// Opens the window modally unless one is open, and frees it afterwards.
void ShowFavouriteChannels(QWidget* parent);
// The same without waiting for it to close, for the window that opens by
// itself: what called for it (a line from the server) goes on at once, so
// the sessions keep reading while the window is open. Freed when closed.
void OpenFavouriteChannels(QWidget* parent);
// The window's part of AddFavouriteChannel (core/DdeSounds.h).
void AddFavouriteChannelToWindow(const std::string& Name, const std::string& Description,
                                 const std::string& Network, bool Direct);
// Installs the window as the core's favourite channels service; the
// returned object uninstalls it when freed.
class TFavouritesInstall {
public:
    TFavouritesInstall();
    ~TFavouritesInstall();
    TFavouritesInstall(const TFavouritesInstall&) = delete;
    TFavouritesInstall& operator=(const TFavouritesInstall&) = delete;
};
