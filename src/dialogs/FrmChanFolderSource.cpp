/*
 * Keeps an editable list of channels in a tree widget and carries it between the active session's
 * profile and the screen. The constructor puts in the built-in rows, FormShow replaces them when
 * the profile has its own section, and done() passes through SaveChannels, which writes only when
 * changed_ is set. The session is looked up afresh for each action, so loading, saving and sending
 * go to whichever session is active at that moment. The free functions share openWindow to hold
 * the number of windows to one, and the service class at the end leads requests from the core to
 * the same code.
 */
#include "dialogs/FrmChanFolderSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DdeSounds.h"
#include "core/ServerList.h"
#include "core/userprofile.h"
#include "dialogs/FrmModChanSource.h"
#include "rtl/Application.h"
#include "rtl/Classes.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/Echoes.h"
#include "ui/HighResImages.h"
#include "ui/MainWindowLink.h"
#include "utils/ExtFuncs.h"
#include "utils/IRCText.h"
#include "utils/Version.h"

const std::vector<TFavouriteChannel> BuiltInFavourites = {
    {"#Kelvarn", "Kelvarn Support", "EFNet"},
    {"#CyberCafe", "", "EFNet"},
    {"#CyberChat", "", "EFNet"},
    {"#Help", "General Help", "All"},
    {"#Linux", "Linux OS Chat", "All"},
    {"#New2IRC", "Newbie Help", "All"},
    {"#Windows", "Microsoft Windows Chat", "All"},
    {"#DivX", "Online Movie Trading", "All"},
};

// Row is written only on success; a value with four or more fields leaves it as it was.
// "#Linux|Linux OS Chat|All" fills all three members, while "#Linux" fills the channel and leaves
// the other two empty.
bool ParseFavourite(const std::string& Value, TFavouriteChannel& Row)
{
    rtl::TStringList fields;
    SplitText(Value, "|", fields);
    if (fields.Count() < 1 || fields.Count() > 3)
        return false;
    Row = TFavouriteChannel{fields[0], fields.Count() > 1 ? fields[1] : std::string(),
                            fields.Count() > 2 ? fields[2] : std::string()};
    return true;
}

namespace {

const char* const Section = "ChanFolder";

// A QPointer turns null by itself when the window is destroyed, so a window freed through its
// parent or deleteLater leaves no dangling pointer here.
QPointer<TFrmChanFolder> openWindow;

// The session the window works for, and its profile when its file exists.
TServer* ActiveServer() { return FindActiveServer(); }

// Null when there is no session, profile, ini object or file on disk. Loading and saving both go
// through here, so a profile without a file gets no rows written and none read.
TUserProfile* ProfileWithFile(TServer* server)
{
    TUserProfile* profile = server ? server->GetProfile() : nullptr;
    if (!profile || !profile->Ini() || !rtl::FileExists(profile->GetFileName()))
        return nullptr;
    return profile;
}

QString Lang(int id, const char* def)
{
    std::string text;
    LangStr(id, def, text);
    return rtl::ToQString(text);
}

// The rows' picture: the channel image of the main window's image list.
QIcon ChannelIcon()
{
    const QIcon icon = ImageListIcon(MainWindowLink()->MenuImageList(), ImgChannel);
    // The main window's image comes first; the high resolution one stands in when the list gives a
    // null icon.
    return icon.isNull() ? HighResIcon(ImgChannel) : icon;
}

// Rows compare by channel, without regard to case.
class TChannelItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // sortItems calls this, and it compares column 0 whatever column is sorted. Lowering the case
    // matters: by plain bytes "#Windows" would come before "#divx", since 'W' is 87 and 'd' is
    // 100; lowered, "#divx" comes first.
    bool operator<(const QTreeWidgetItem& other) const override
    {
        const std::string a = rtl::LowerCase(rtl::FromQString(text(0)));
        const std::string b = rtl::LowerCase(rtl::FromQString(other.text(0)));
        return a < b;
    }
};

TFavouriteChannel RowOf(const QTreeWidgetItem* item)
{
    return {rtl::FromQString(item->text(0)), rtl::FromQString(item->text(1)), rtl::FromQString(item->text(2))};
}

// Loading, adding and editing all fill an item through here, so the column order matches what
// RowOf reads back.
void SetRow(QTreeWidgetItem* item, const TFavouriteChannel& row)
{
    item->setText(0, rtl::ToQString(row.Channel));
    item->setText(1, rtl::ToQString(row.Description));
    item->setText(2, rtl::ToQString(row.Network));
    item->setIcon(0, ChannelIcon());
}

// Runs the channel dialog captioned Caption on Row; true after OK.
bool EditInDialog(QWidget* parent, const QString& caption, TFavouriteChannel& row)
{
    // Row supplies the starting texts and receives the result. After Cancel it is untouched, so
    // callers can drop out without undoing anything.
    TFrmModChan dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.Edit1->setText(rtl::ToQString(row.Channel));
    dialog.Edit2->setText(rtl::ToQString(row.Description));
    dialog.Edit3->setText(rtl::ToQString(row.Network));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    row = {rtl::FromQString(dialog.Edit1->text()), rtl::FromQString(dialog.Edit2->text()),
           rtl::FromQString(dialog.Edit3->text())};
    return true;
}

} // namespace

TFrmChanFolder::TFrmChanFolder(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmChanFolder"));
    setWindowTitle(QStringLiteral("Favourite Channels"));
    auto* root = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Favourite Channels"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    root->addWidget(Label1);
    auto* middle = new QHBoxLayout;
    root->addLayout(middle, 1);
    ListView1 = new QTreeWidget(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Description"), QStringLiteral("Network")});
    ListView1->setColumnWidth(0, 110);
    ListView1->setColumnWidth(1, 164);
    ListView1->setColumnWidth(2, 75);
    ListView1->setRootIsDecorated(false);
    // Several rows can be selected at once; Delete, Join and Names then act on all of them, Edit
    // on one.
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setAllColumnsShowFocus(true);
    // The three column widths plus 8 pixels: 110 + 164 + 75 + 8 = 357. Change it together with the
    // widths above.
    ListView1->setMinimumWidth(110 + 164 + 75 + 8);
    middle->addWidget(ListView1, 1);
    auto* buttons = new QVBoxLayout;
    middle->addLayout(buttons);
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a QDialog are auto-default otherwise, and Enter in the list could then
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    // Each call appends to the column, so the order here is the order on screen; the stretch
    // further down pushes Close to the bottom.
    BtnAdd = button("BtnAdd", "&Add...");
    BtnEdit = button("BtnEdit", "&Edit...");
    BtnDelete = button("BtnDelete", "&Delete");
    BtnJoin = button("BtnJoin", "&Join");
    BtnNames = button("BtnNames", "&Names");
    buttons->addStretch();
    BtnClose = button("BtnClose", "Close");
    CheckBox1 = new QCheckBox(QStringLiteral("&Show Favourite Channels on Connect"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    root->addWidget(CheckBox1);

    // Turns a member function into a slot that runs inside Application.Guard. The inner lambda
    // copies f because it outlives this call. It takes no arguments, so it also fits
    // itemDoubleClicked, whose item and column Qt then drops.
    auto guarded = [this](void (TFrmChanFolder::*f)()) {
        return [this, f] { rtl::Application.Guard([&] { (this->*f)(); }); };
    };
    connect(BtnAdd, &QPushButton::clicked, this, guarded(&TFrmChanFolder::AddClick));
    connect(BtnEdit, &QPushButton::clicked, this, guarded(&TFrmChanFolder::EditClick));
    connect(BtnDelete, &QPushButton::clicked, this, guarded(&TFrmChanFolder::DeleteClick));
    connect(BtnJoin, &QPushButton::clicked, this, guarded(&TFrmChanFolder::JoinClick));
    connect(BtnNames, &QPushButton::clicked, this, guarded(&TFrmChanFolder::NamesClick));
    // reject() ends in done(), so closing the window this way saves the changes too.
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ListView1, &QTreeWidget::itemDoubleClicked, this, guarded(&TFrmChanFolder::RowDoubleClicked));
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // clicked comes from the user and not from setChecked, so FormShow can set the box without
    // writing the value back. The setting is stored at once and does not depend on changed_.
    connect(CheckBox1, &QCheckBox::clicked, this, [](bool checked) {
        rtl::Application.Guard([&] {
            if (TServer* s = ActiveServer(); s && s->GetProfile())
                s->GetProfile()->WriteKey(kShowChansOnCon, checked);
        });
    });

    for (const TFavouriteChannel& row : BuiltInFavourites)
        AddRow(row);
    // The built-in rows are no edit by the user: with changed_ false, closing an untouched window
    // leaves the profile alone.
    changed_ = false;
    SelectionChanged();
}

TFrmChanFolder::~TFrmChanFolder() = default;

std::vector<TFavouriteChannel> TFrmChanFolder::Rows() const
{
    std::vector<TFavouriteChannel> rows;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        rows.push_back(RowOf(ListView1->topLevelItem(i)));
    return rows;
}

// Creating the item with the tree as parent appends it, and the sort then moves it to its place.
// Duplicates are accepted. changed_ is not set here, because the constructor uses this too;
// callers that add for the user must set it.
void TFrmChanFolder::AddRow(const TFavouriteChannel& Row)
{
    auto* item = new TChannelItem(ListView1);
    SetRow(item, Row);
    Sort();
}

void TFrmChanFolder::Sort() { ListView1->sortItems(0, Qt::AscendingOrder); }

void TFrmChanFolder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    rtl::Application.Guard([&] { FormShow(); });
}

void TFrmChanFolder::FormShow()
{
    TakeAppFont(this);
    // Read after TakeAppFont, so the bold title is based on the font that call left on the label.
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Sort();
    TServer* server = ActiveServer();
    // Without a session or profile the built-in rows and the checked box stay as the constructor
    // made them.
    if (!server || !server->GetProfile())
        return;
    CheckBox1->setChecked(server->GetProfile()->ShowChansOnCon());
    TUserProfile* profile = ProfileWithFile(server);
    if (!profile || !profile->Ini()->SectionExists(Section))
        return;
    rtl::TStringList values;
    profile->Ini()->ReadSectionValues(Section, values);
    // Painting is held back while the rows are replaced, and must be turned on again before
    // returning.
    ListView1->setUpdatesEnabled(false);
    ListView1->clear();
    for (int i = 0; i < values.Count(); ++i) {
        const std::string& line = values[i];
        // Lines come as "key=value" and the first '=' ends the key: in "0=#Linux|Linux OS
        // Chat|All" eq is 1 and the value starts at 2. A later '=' stays part of the value. The
        // key is ignored, as the rows are sorted anyway.
        const size_t eq = line.find('=');
        TFavouriteChannel row;
        // A line that does not parse is skipped and the rest still load.
        if (ParseFavourite(eq == std::string::npos ? std::string() : line.substr(eq + 1), row))
            SetRow(new TChannelItem(ListView1), row);
    }
    Sort();
    ListView1->setUpdatesEnabled(true);
    // clear() also dropped the selection, so the row buttons have to be set again.
    SelectionChanged();
}

void TFrmChanFolder::SaveChannels()
{
    if (!changed_)
        return;
    TUserProfile* profile = ProfileWithFile(ActiveServer());
    if (!profile)
        return;
    rtl::TIniFile& ini = *profile->Ini();
    rtl::TIniBatch batch(ini);
    // The whole section goes first. Were five rows stored and three left, writing keys 0 to 2
    // alone would leave the old 3 and 4 to come back at the next load.
    ini.EraseSection(Section);
    const std::vector<TFavouriteChannel> rows = Rows();
    // Keys count up from 0 in list order. Both separators are written even around an empty field:
    // the built-in rows, once sorted, start with "0=#CyberCafe||EFNet".
    for (size_t i = 0; i < rows.size(); ++i)
        ini.WriteString(Section, std::to_string(i),
                        rows[i].Channel + "|" + rows[i].Description + "|" + rows[i].Network);
}

// Accept and reject both end here, so there is one place to save. It runs before QDialog::done,
// which emits finished and may set off the window's deletion.
void TFrmChanFolder::done(int r)
{
    rtl::Application.Guard([&] { SaveChannels(); });
    QDialog::done(r);
}

// Walks the list from the top because Qt's selectedItems() promises no order. The result is a
// separate vector, so callers may delete the items while going through it.
std::vector<QTreeWidgetItem*> TFrmChanFolder::SelectedInOrder() const
{
    std::vector<QTreeWidgetItem*> items;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
        if (ListView1->topLevelItem(i)->isSelected())
            items.push_back(ListView1->topLevelItem(i));
    return items;
}

void TFrmChanFolder::SelectionChanged()
{
    const bool any = !ListView1->selectedItems().isEmpty();
    // Add and Close need no selection and are left enabled.
    for (QPushButton* b : {BtnEdit, BtnDelete, BtnJoin, BtnNames})
        b->setEnabled(any);
}

void TFrmChanFolder::AddClick()
{
    TFavouriteChannel row;
    if (!EditInDialog(this, Lang(50, "Add Channel"), row))
        return;
    AddRow(row);
    changed_ = true;
}

// Edits a single row: the current one if it is selected, otherwise the topmost selected one. The
// two can differ, since a Ctrl+click can deselect the row that stays current.
void TFrmChanFolder::EditClick()
{
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item || !item->isSelected()) {
        const auto selected = SelectedInOrder();
        item = selected.empty() ? nullptr : selected.front();
    }
    if (!item)
        return;
    TFavouriteChannel row = RowOf(item);
    if (!EditInDialog(this, Lang(51, "Edit Channel"), row))
        return;
    SetRow(item, row);
    // The channel name may have changed, and with it the row's place.
    Sort();
    changed_ = true;
}

void TFrmChanFolder::DeleteClick()
{
    ListView1->setUpdatesEnabled(false);
    // Deleting a QTreeWidgetItem also takes it out of its tree.
    for (QTreeWidgetItem* item : SelectedInOrder())
        delete item;
    ListView1->setUpdatesEnabled(true);
    changed_ = true;
    SelectionChanged();
}

// Sends one JOIN with a comma list built from the bottom row up: with #Help above #Linux selected
// it is "JOIN #Linux,#Help". With nothing selected no line goes out.
void TFrmChanFolder::JoinClick()
{
    const auto selected = SelectedInOrder();
    std::string list;
    for (auto it = selected.rbegin(); it != selected.rend(); ++it)
        list += (list.empty() ? "" : ",") + rtl::FromQString((*it)->text(0));
    if (TServer* server = ActiveServer(); server && !list.empty())
        server->SendLine("JOIN " + list);
}

// Unlike JoinClick, sends a separate line for each selected row, from the top down.
void TFrmChanFolder::NamesClick()
{
    TServer* server = ActiveServer();
    if (!server)
        return;
    for (QTreeWidgetItem* item : SelectedInOrder()) {
        server->SendLine("NAMES " + rtl::FromQString(item->text(0)));
    }
}

// Joins the current row alone, even when more rows are selected.
void TFrmChanFolder::RowDoubleClicked()
{
    QTreeWidgetItem* item = ListView1->currentItem();
    TServer* server = ActiveServer();
    if (item && server)
        server->SendLine("JOIN " + rtl::FromQString(item->text(0)));
}

// ---- the one window ----------------------------------------------------------------

TFrmChanFolder* OpenFavouritesWindow() { return openWindow; }

void ShowFavouriteChannels(QWidget* parent)
{
    if (openWindow)
        return;
    auto* window = new TFrmChanFolder(parent);
    openWindow = window;
    // exec() runs its own event loop, in which the parent may be destroyed and take the window
    // along. guard is null then, and the window is not deleted a second time.
    QPointer<TFrmChanFolder> guard(window);
    window->exec();
    if (guard) {
        openWindow = nullptr;
        delete window;
    }
}

void OpenFavouriteChannels(QWidget* parent)
{
    if (openWindow)
        return;
    auto* window = new TFrmChanFolder(parent);
    window->setWindowModality(Qt::ApplicationModal);
    // Nobody waits for this window, so it frees itself after finished; openWindow turns null with
    // that deletion. Until then a further request to open does nothing.
    QObject::connect(window, &QDialog::finished, window, &QObject::deleteLater);
    openWindow = window;
    window->show();
}

// Works on a window that is never shown, so FormShow is called by hand to load the stored rows
// before the new one joins them. Direct adds the row without asking. While a favourites window is
// open the request is ignored.
void AddFavouriteChannelToWindow(const std::string& Name, const std::string& Description,
                                 const std::string& Network, bool Direct)
{
    if (openWindow)
        return;
    TFrmChanFolder window;
    window.setWindowTitle(QStringLiteral("Favourite Channels"));
    openWindow = &window;
    // Resets openWindow on every way out, exceptions included. Being declared after window, it is
    // destroyed before it.
    struct Clear {
        ~Clear() { openWindow = nullptr; }
    } clear;
    window.FormShow();
    TFavouriteChannel row{Name, Description, Network};
    if (Direct || EditInDialog(&window, Lang(50, "Add Favorite Channel"), row))
        window.AddRow(row);
    // AddRow does not set changed_, and SaveChannels would return at once without it.
    window.SetChanged();
    window.SaveChannels();
}

namespace {
class TFavouritesService : public IFavouriteChannels {
public:
    void AddFavouriteChannel(const std::string& Name, const std::string& Description,
                             const std::string& Network, bool Direct) override
    {
        AddFavouriteChannelToWindow(Name, Description, Network, Direct);
    }
};
// Lives as long as the program, so the pointer handed to the core outlasts any TFavouritesInstall.
TFavouritesService service;
IFavouriteChannels* previousService = nullptr;
} // namespace

// The service found here is put back by the destructor. There is one slot for it, so keep just one
// install object alive at a time.
TFavouritesInstall::TFavouritesInstall() { previousService = SetFavouriteChannels(&service); }

TFavouritesInstall::~TFavouritesInstall() { SetFavouriteChannels(previousService); }
