// "Channel List": the replies of a LIST that pass the [List] filter, in a
// virtual list view (rows are drawn from the row list on demand). One
// window at a time, kept on top; it belongs to the session whose listing
// it shows. Closing it ends that listing: the rest of its replies are dropped.
#pragma once

#include <QAbstractTableModel>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <string>

#include "ui/ChanSettingList.h"

class QMenu;
class TServer;

class TChannelListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TChannelListModel(TChanSettingList& Rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Type-ahead: the first name from Start on that begins with Value.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;
    void sort(int column, Qt::SortOrder order) override;

    // Appends a row to the list; the view learns of it with ShowPending.
    bool Append(std::string Name, int32_t Users, std::string Topic);
    // The view shows the rows appended since the last call (at the end).
    void ShowPending();
    void Clear();
    void SortByName();

private:
    // Runs Sort over the rows; selected and current rows follow their rows.
    template <class F>
    void Reorder(F Sort);

    TChanSettingList& rows_;
    int shown_ = 0; // rows the view knows of
};

class TFrmChannelList : public QWidget {
    Q_OBJECT
public:
    explicit TFrmChannelList(QWidget* parent = nullptr);
    ~TFrmChannelList() override;

    QTableView* ListView1 = nullptr;
    QMenu* PopupMenu = nullptr;
    TChanSettingList Rows;

    // A listing of Server starts: the rows go, the filter is read from its
    // profile.
    void StartListing(TServer* Server);
    // One reply: kept when it passes the filter; every 75th kept row sorts.
    void AddChannel(const std::string& Name, int32_t Users, const std::string& Topic);
    // Name order; caption "Channel List: <n> Channels".
    void SortRows();
    // Writes the rows to [List] Filename when it is set (relative to the
    // data folder).
    void SaveListFile();
    // The end of the listing: sort, then save.
    void EndListing();
    // The listing's connection closed: the listing is over.
    void StopListing() { listing_ = false; }
    bool Listing() const;
    // The listing's session while it lives; null after it ended.
    TServer* Session() const;
    int32_t SessionHandle() const { return serverHandle_; }

    // The menu's commands on the selected rows.
    void JoinSelected();
    void ShowUsersOfSelected();
    // Writes the rows to FileName; a "* " line tells of a failure.
    bool SaveListTo(const std::string& FileName);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<std::string> SelectedNames() const;
    void SendToEach(const std::string& Command, const std::vector<std::string>& Names);
    void SaveToFileClicked();

    TChannelListModel* model_ = nullptr;
    // Shows the rows that arrived since the last sort, a little later:
    // under a flood the view is told of new rows in batches.
    QTimer* showTimer_ = nullptr;
    int32_t serverHandle_ = 0;
    bool listing_ = false;
    TListFilter filter_;
    int sinceSort_ = 0;
    bool fullReported_ = false;
};

// The open window, or null.
TFrmChannelList* OpenChannelList();
// The session's listing events; ChannelListEntry is false when the window
// does not take the reply (there is none, or it shows another session's
// listing).
void ChannelListStarted(TServer* Server);
bool ChannelListEntry(TServer* Server, const std::string& Name, int32_t Users, const std::string& Topic);
void ChannelListEnded(TServer* Server);
void ChannelListConnectionClosed(TServer* Server);
// "JOIN" or "NAMES" lines for Names, as few as fit in a line each.
std::vector<std::string> PackedNameLines(const std::string& Command, const std::vector<std::string>& Names);
