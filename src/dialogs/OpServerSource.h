// "IRC Servers": the networks and servers of the server list file
// (servers.dat, the only writer of it), the profile's default server, port
// and password, and connecting to the chosen server.
//
// The file: [AllGroups] holds the network names under keys "0", "1", ...;
// each network's section holds its servers under keys "0", "1", ..., each
// "host|description|ports|password" (the password may be missing).
#pragma once

#include <functional>
#include <string>

#include "dialogs/FramOptGeneralSource.h"

class QComboBox;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TFrmNetworkEdit;
class TFrmServerEdit;

class TOpServer : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpServer(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    // The server list view's columns beyond the two shown.
    enum TServerColumn { scDescription = 0, scHost = 1 };
    // A row's fields.
    static std::string RowHost(const QTreeWidgetItem* Row);
    static std::string RowPorts(const QTreeWidgetItem* Row);
    static std::string RowPassword(const QTreeWidgetItem* Row);
    static std::string RowKey(const QTreeWidgetItem* Row);

    QComboBox* ServCombo = nullptr;
    QTreeWidget* ServerListView = nullptr;
    QPushButton* NetAddButton = nullptr;    // "Add"
    QPushButton* NetEditButton = nullptr;   // "Edit"
    QPushButton* NetDeleteButton = nullptr; // "Delete"
    QPushButton* AddButton = nullptr;       // "&Add"
    QPushButton* EditButton = nullptr;      // "&Edit"
    QPushButton* DeleteButton = nullptr;    // "&Delete"
    QToolButton* ConnectButton = nullptr;   // "&Connect"
    QMenu* ConnectMenu = nullptr;           // "&Current Server", "&New Server"
    QLineEdit* Edit5 = nullptr;             // server
    QLineEdit* Edit6 = nullptr;             // port
    QLineEdit* Edit1 = nullptr;             // password

    // Run the editors modally (tests put their own in place).
    std::function<int(TFrmServerEdit&)> RunServerEdit;
    std::function<int(TFrmNetworkEdit&)> RunNetworkEdit;

    void LoadNetworkList(const std::string& Select);
    void LoadServerList();
    void AddServerClick();
    void EditServerClick();
    void DeleteServerClick();
    void AddNetworkClick();
    void EditNetworkClick();
    void DeleteNetworkClick();
    void ConnectClick();
    void CurrentServerClick();

private:
    // The server list file; empty when it does not exist.
    std::string FilePath() const;
    // FilePath, or the file to make where the profile names it when there
    // is none (a relative name goes beside the program).
    std::string FileToWrite() const;
    QTreeWidgetItem* SelectedRow() const;
    void SelectionChanged();
    // The [AllGroups] key of Name (without case); -1 when none.
    int NetworkKey(const std::string& File, const std::string& Name) const;

    TUserProfile* profile_ = nullptr;
};
