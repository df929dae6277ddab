/*
 * Shows a session's channel list while it arrives and lets the user join, query or save channels
 * from it. The session events at the end drive the single window: a start clears it, each entry is
 * filtered and appended, and the end sorts the rows and saves them. Rows hold everything kept, but
 * the model announces them to the view in batches, on a short timer or with a sort, so shown_ may
 * lag behind. The window keeps its session as a handle and looks it up at each use.
 */
#include "ui/FrmChannelListSource.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <unordered_map>

#include "core/IRCSocket.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/Echoes.h"
#include "ui/FrmListOptionsSource.h"
#include "ui/FtmIRCSource.h"
#include "ui/PaintPacer.h"
#include "ui/WindowPlacement.h"
#include "utils/Global.h"
#include "utils/Output.h"
#include "utils/Version.h"

namespace {

// Becomes null by itself when the window is deleted, which closing it brings about, so the next
// listing creates a new one.
QPointer<TFrmChannelList> g_open;
// The session whose listing was ended by closing the window: the rest of
// its replies are dropped until its end or its next start.
int32_t g_closedListing = 0;

// Rows kept between two sorts while the list arrives.
constexpr int SortRhythm = 75;

// Handle 0 stands for no session and is not looked up.
TServer* SessionOf(int32_t handle) { return handle && AllServers ? AllServers->FindServer(handle) : nullptr; }

} // namespace

// ---- model ------------------------------------------------------------------------

TChannelListModel::TChannelListModel(TChanSettingList& Rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(Rows)
{
}

// Counts the rows announced to the view, not those held: rows added since the last ShowPending
// stay invisible until the view has been told of them.
int TChannelListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int TChannelListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TChannelListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= shown_)
        return {};
    const TChanSetting& row = rows_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0: return rtl::ToQString(row.Name);
        case 1: return QString::number(row.Users);
        default: return rtl::ToQString(row.Topic);
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == 1)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TChannelListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const titles[] = {"Channel Name", "Users", "Description"};
    return section >= 0 && section < 3 ? QString::fromLatin1(titles[section]) : QVariant();
}

QModelIndexList TChannelListModel::match(const QModelIndex& start, int, const QVariant& value, int,
                                         Qt::MatchFlags flags) const
{
    // The search covers all held rows and could hit one not announced yet, for which index() would
    // give no valid index. Showing the pending rows first rules that out; the cast is needed
    // because match is const.
    const_cast<TChannelListModel*>(this)->ShowPending();
    const int row = rows_.FindNamePrefix(rtl::FromQString(value.toString()), start.isValid() ? start.row() : 0,
                                         flags.testFlag(Qt::MatchWrap));
    return row < 0 ? QModelIndexList() : QModelIndexList{index(row, 0)};
}

// Runs Sort on the rows and keeps selection and current row on the same channels. Qt holds these
// as persistent indexes, which know only row numbers, so each is tied to the Serial of its row
// before the sort and pointed at that row's new place after it. If the row with serial 17 moves
// from 4 to 0, an index (4, 1) becomes (0, 1).
template <class F>
void TChannelListModel::Reorder(F Sort)
{
    // Sorting mixes old and new rows, so the new ones must be announced while they still stand
    // together at the end.
    ShowPending();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::unordered_map<uint32_t, int> moved;
    std::vector<uint32_t> serials;
    serials.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) {
        serials.push_back(rows_[i.row()].Serial);
        // Several columns of one row share a serial; emplace keeps a single entry for them.
        moved.emplace(serials.back(), -1);
    }
    Sort();
    // Without persistent indexes there is nothing to move, and the pass over a possibly long list
    // is saved.
    if (!moved.empty())
        for (int r = 0; r < rows_.Count(); ++r)
            if (auto it = moved.find(rows_[r].Serial); it != moved.end())
                it->second = r;
    QModelIndexList after;
    after.reserve(before.size());
    // Goes through the indexes in their old order, since changePersistentIndexList pairs the two
    // lists by position.
    for (qsizetype i = 0; i < before.size(); ++i)
        after.push_back(index(moved[serials[size_t(i)]], before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TChannelListModel::sort(int column, Qt::SortOrder)
{
    static constexpr TChanSortColumn columns[] = {TChanSortColumn::Name, TChanSortColumn::Users,
                                                  TChanSortColumn::Topic};
    // A column outside the three is ignored, so the rows keep their order.
    if (column >= 0 && column < 3)
        Reorder([&] { rows_.Sort(columns[column]); });
}

void TChannelListModel::SortByName()
{
    Reorder([&] { rows_.SortByName(); });
}

bool TChannelListModel::Append(std::string Name, int32_t Users, std::string Topic)
{
    return rows_.Add(std::move(Name), Users, std::move(Topic));
}

void TChannelListModel::ShowPending()
{
    // Safe to call at any time: with nothing pending the view gets no signal.
    if (rows_.Count() <= shown_)
        return;
    // Qt wants the range before the row count changes. With 40 rows shown and 75 held, rows 40 to
    // 74 are announced and shown_ becomes 75.
    beginInsertRows({}, shown_, rows_.Count() - 1);
    shown_ = rows_.Count();
    endInsertRows();
}

void TChannelListModel::Clear()
{
    // A reset, unlike row removal, drops the view's selection and indexes at once, so none is left
    // pointing at a cleared row.
    beginResetModel();
    rows_.Clear();
    shown_ = 0;
    endResetModel();
}

// ---- window -----------------------------------------------------------------------

TFrmChannelList::TFrmChannelList(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FrmChannelList"));
    setWindowTitle(QStringLiteral("Channel List"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    ListView1 = new QTableView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    model_ = new TChannelListModel(Rows, this);
    ListView1->setModel(model_);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setShowGrid(false);
    ListView1->setWordWrap(false);
    ListView1->setAlternatingRowColors(false);
    ListView1->verticalHeader()->hide();
    // One fixed height for all rows spares the view from measuring each row of a long list.
    ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 4);
    QHeaderView* header = ListView1->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(true);
    header->setStretchLastSection(true);
    header->resizeSection(0, 160);
    header->resizeSection(1, 60);
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int section) { rtl::Application.Guard([&] { model_->sort(section, Qt::AscendingOrder); }); });
    connect(ListView1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        rtl::Application.Guard([&] {
            // Joins the row that was clicked, whatever else is selected.
            if (index.isValid())
                SendToEach("JOIN", {Rows[index.row()].Name});
        });
    });
    column->addWidget(ListView1);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    auto item = [this](const char* name, const char* caption, auto handler) {
        QAction* a = PopupMenu->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [handler] { rtl::Application.Guard(handler); });
        return a;
    };
    QAction* join = item("JoinChannel1", "&Join Channel", [this] { JoinSelected(); });
    item("ShowUsers1", "&Show Users", [this] { ShowUsersOfSelected(); });
    PopupMenu->addSeparator();
    item("SaveToFile1", "Save to &File...", [this] { SaveToFileClicked(); });
    item("Options1", "&Options...", [] { ShowListOptions(FindActiveServer()); });
    // The caption follows the selection at the moment the menu opens.
    connect(PopupMenu, &QMenu::aboutToShow, this, [this, join] {
        join->setText(SelectedNames().size() >= 2 ? QStringLiteral("&Join Channels") : QStringLiteral("&Join Channel"));
    });
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(ListView1->viewport()->mapToGlobal(at)); });
    TakeAppFont(this);
    resize(560, 380);
    // A long listing changes the rows many times a second: paint at most
    // every tenth of a second.
    new TPaintPacer(this, 100);
    showTimer_ = new QTimer(this);
    showTimer_->setSingleShot(true);
    // Gathers the entries of a tenth of a second into one insertion instead of signalling the view
    // for each.
    showTimer_->setInterval(100);
    connect(showTimer_, &QTimer::timeout, this, [this] { model_->ShowPending(); });
}

TFrmChannelList::~TFrmChannelList() = default;

TServer* TFrmChannelList::Session() const { return SessionOf(serverHandle_); }

// A listing also counts as over when its session can no longer be found.
bool TFrmChannelList::Listing() const { return listing_ && Session(); }

void TFrmChannelList::StartListing(TServer* Server)
{
    // Rows of the previous listing may belong to another session, so they go before the handle
    // changes.
    model_->Clear();
    serverHandle_ = Server ? Server->Handle() : 0;
    listing_ = true;
    sinceSort_ = 0;
    fullReported_ = false;
    TUserProfile* p = Server ? Server->GetProfile() : nullptr;
    // Read once per listing: a filter changed while entries arrive takes effect with the next
    // start. A missing session or profile means the default settings.
    filter_ = LoadListFilter(p ? *p : DefaultsProfile());
    setWindowTitle(QStringLiteral("Channel List"));
}

void TFrmChannelList::AddChannel(const std::string& Name, int32_t Users, const std::string& Topic)
{
    if (!PassesListFilter(filter_, Name, Users, Topic))
        return;
    // Append refuses a row once the list is full. That is reported a single time per listing,
    // however many entries follow.
    if (!model_->Append(Name, Users, Topic)) {
        if (!fullReported_)
            EchoStatus(Session(), "* The channel list holds " + rtl::IntToStr(MaxChannelListRows) +
                                      " channels: the others are left out", ltInfo);
        fullReported_ = true;
        return;
    }
    // Only entries that passed the filter count here. The 75th since the last sort triggers the
    // next one; those in between wait for the timer. A running timer is not restarted, or a steady
    // stream of entries would keep putting it off.
    if (++sinceSort_ >= SortRhythm)
        SortRows();
    else if (!showTimer_->isActive())
        showTimer_->start();
}

void TFrmChannelList::SortRows()
{
    sinceSort_ = 0;
    // The sort shows the pending rows itself, so the timer would find nothing left to do.
    showTimer_->stop();
    model_->SortByName();
    setWindowTitle(QStringLiteral("Channel List: %1 Channels").arg(Rows.Count()));
}

void TFrmChannelList::SaveListFile()
{
    TServer* s = Session();
    TUserProfile* p = s ? s->GetProfile() : nullptr;
    // The file name is a setting of the session's profile, so nothing is saved once the session is
    // gone.
    if (!p)
        return;
    std::string name = rtl::NormalizePath(p->ReadKey(kListFilename));
    if (name.empty())
        return;
    // A relative name is taken from the program's base folder, not from the current one. An empty
    // name has returned above, which makes reading the first character valid.
    if (name[0] != '/')
        name = BaseFolder + name;
    SaveListTo(name);
}

void TFrmChannelList::EndListing()
{
    listing_ = false;
    // Sorts in the entries that came after the last periodic sort, and does so before saving so
    // that the file gets the final order.
    SortRows();
    SaveListFile();
}

bool TFrmChannelList::SaveListTo(const std::string& FileName)
{
    std::string error;
    if (Rows.SaveToFile(FileName, error))
        return true;
    EchoStatus(Session(), "* The channel list could not be saved to " + FileName + ": " + error, ltInfo);
    return false;
}

void TFrmChannelList::closeEvent(QCloseEvent* event)
{
    // A listing whose end never comes must not hold the window open.
    if (Listing())
        g_closedListing = serverHandle_;
    listing_ = false;
    QWidget::closeEvent(event);
}

std::vector<std::string> TFrmChannelList::SelectedNames() const
{
    std::vector<int> rows;
    for (const QModelIndex& i : ListView1->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // The selection model promises no row order; sorting makes the names go out from top to bottom
    // as displayed.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> names;
    for (int r : rows)
        names.push_back(Rows[r].Name);
    return names;
}

void TFrmChannelList::SendToEach(const std::string& Command, const std::vector<std::string>& Names)
{
    TServer* s = Session();
    if (!s || Names.empty())
        return;
    // A large selection may need several lines, each of them a complete command.
    for (const std::string& line : PackedNameLines(Command, Names))
        s->SendLine(line);
}

void TFrmChannelList::JoinSelected() { SendToEach("JOIN", SelectedNames()); }

void TFrmChannelList::ShowUsersOfSelected() { SendToEach("NAMES", SelectedNames()); }

void TFrmChannelList::SaveToFileClicked()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters({QStringLiteral("Channel Data (*.dat)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("dat"));
    QPointer<TFrmChannelList> alive(this);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || !alive || dialog.selectedFiles().isEmpty())
        return;
    SaveListTo(rtl::FromQString(dialog.selectedFiles().front()));
}

// ---- the session's events -----------------------------------------------------------

TFrmChannelList* OpenChannelList() { return g_open.data(); }

void ChannelListStarted(TServer* Server)
{
    // A new start, of whichever session, ends the dropping of replies left over from a closed
    // window.
    g_closedListing = 0;
    if (!g_open) {
        g_open = new TFrmChannelList;
        PlaceOverMainWindow(g_open);
    }
    // An open window is reused even if it showed another session. Its handle then changes, and
    // further entries of the earlier session are no longer accepted.
    g_open->StartListing(Server);
    g_open->show();
}

bool ChannelListEntry(TServer* Server, const std::string& Name, int32_t Users, const std::string& Topic)
{
    // True tells the caller that the entry was dealt with, here by dropping it. False below means
    // that no window is listing for this session.
    if (Server && !g_open && g_closedListing == Server->Handle())
        return true;
    if (!g_open || !Server || g_open->SessionHandle() != Server->Handle())
        return false;
    g_open->AddChannel(Name, Users, Topic);
    return true;
}

void ChannelListEnded(TServer* Server)
{
    // The last reply of the closed listing has come, so there is nothing more to drop.
    if (Server && g_closedListing == Server->Handle())
        g_closedListing = 0;
    if (g_open && Server && g_open->SessionHandle() == Server->Handle())
        g_open->EndListing();
}

void ChannelListConnectionClosed(TServer* Server)
{
    // A lost connection sends no end reply; the mark is removed here so that it does not outlive
    // the connection.
    if (Server && g_closedListing == Server->Handle())
        g_closedListing = 0;
    if (g_open && Server && g_open->SessionHandle() == Server->Handle())
        g_open->StopListing();
}

// Joins the names with commas behind Command and starts a new line when the next name would not
// fit. With a limit of 20, "JOIN #linux" has 11 characters and "#gaming" brings it to 19; "#art"
// would make 24 and so opens "JOIN #art". The first name of a line is not measured, so one that is
// too long by itself still gets a line of its own.
std::vector<std::string> PackedNameLines(const std::string& Command, const std::vector<std::string>& Names)
{
    // The text of a line without its CR LF.
    constexpr size_t limit = MaxLineText - 2;
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& name : Names) {
        // The 1 is the comma in front of the name.
        if (!line.empty() && line.size() + 1 + name.size() > limit) {
            lines.push_back(line);
            line.clear();
        }
        line += line.empty() ? Command + " " + name : "," + name;
    }
    // Adds the line still being filled. Without names it is empty and the result has no lines.
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
