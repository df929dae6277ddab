/*
 * Edits the networks and servers kept in the server list file and connects to the server shown in
 * the text fields. LoadFromProfile has to run first: it sets profile_, from which FilePath and
 * FileToWrite find the file, and without it the add, edit and delete handlers return early.
 * LoadNetworkList fills the combo box and calls LoadServerList, which fills the rows and calls
 * SelectionChanged, which copies a selected row into the text fields. Changes to the lists go
 * straight to the file, which is then read again, while the default server reaches the profile
 * only in SaveToProfile.
 */
#include "dialogs/OpServerSource.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <vector>

#include "core/IRCCommands.h"
#include "core/IRCFuncs.h"
#include "core/userprofile.h"
#include "dialogs/FrmServerEditSource.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/Echoes.h"
#include "ui/ServerControl.h"

namespace {

constexpr const char* AllGroups = "AllGroups";
// Host of the one entry AddNetworkClick writes, so that a new network starts with a row that can
// be edited.
constexpr const char* PlaceholderHost = "irc.example.net";

// Hidden fields of a row.
constexpr int PortsRole = Qt::UserRole + 1;
constexpr int PasswordRole = Qt::UserRole + 2;
// The entry's key as SectionEntries gave it, untrimmed. The rows are sorted by description, so
// this is the only way back from a row to its entry.
constexpr int KeyRole = Qt::UserRole + 3;

// The "key=value" lines of Section, split at their first "=".
std::vector<std::pair<std::string, std::string>> SectionEntries(const rtl::TIniFile& Ini, const std::string& Section)
{
    rtl::TStringList lines;
    Ini.ReadSectionValues(Section, lines);
    std::vector<std::pair<std::string, std::string>> entries;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string line = lines[i];
        // Only the first '=' divides, so "0=host|a=b|6667" gives the key "0" and the value
        // "host|a=b|6667". A line without one is dropped.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return entries;
}

// The first key number from 0 that Section does not hold.
int FreeKey(const rtl::TIniFile& Ini, const std::string& Section)
{
    // The numbers may come in any order and with gaps: 0, 1 and 3 give 2. Keys that are not
    // numbers are passed over.
    std::set<int> used;
    for (const auto& [key, value] : SectionEntries(Ini, Section)) {
        int n = 0;
        if (rtl::TryStrToInt(rtl::Trim(key), n))
            used.insert(n);
    }
    int i = 0;
    while (used.count(i))
        ++i;
    return i;
}

// Writes Value under Section / Key; a value with a password makes the file
// owner-only.
void WriteEntry(const std::string& File, const std::string& Section, const std::string& Key,
                const std::string& Value)
{
    rtl::TIniFile ini(File);
    const std::vector<std::string> f = SplitFields(Value, '|');
    // The password is the fourth field: "host|name|6667|pw" has one, "host|name|6667" has none.
    // The rule has to be set before WriteString, so that it holds for this write.
    if (f.size() >= 4 && !f[3].empty())
        ini.SetSecretKeys([](std::string_view, std::string_view) { return true; });
    ini.WriteString(Section, Key, Value);
}

// "efnet" becomes "Efnet" in the combo box, while the file keeps its own spelling. The shown name
// later serves as the section name, so reading the servers relies on TIniFile matching sections
// without case.
std::string Capitalised(std::string Name)
{
    if (!Name.empty())
        Name[0] = rtl::UpperChar(Name[0]);
    return Name;
}

} // namespace

TOpServer::TOpServer(QWidget* Owner) : TOptGeneral(Owner)
{
    RunServerEdit = [](TFrmServerEdit& Dialog) { return Dialog.exec(); };
    RunNetworkEdit = [](TFrmNetworkEdit& Dialog) { return Dialog.exec(); };
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* servers = Group("IRC Servers", g);
    ServCombo = new QComboBox(servers);
    ServCombo->setObjectName(QStringLiteral("ServCombo"));
    NetAddButton = Button(servers, "Button4", "Add");
    NetEditButton = Button(servers, "Button5", "Edit");
    NetDeleteButton = Button(servers, "Button6", "Delete");
    g->addWidget(Label(servers, "&Network:", ServCombo), 0, 0);
    g->addWidget(ServCombo, 0, 1);
    auto* netButtons = new QHBoxLayout;
    for (QPushButton* b : {NetAddButton, NetEditButton, NetDeleteButton}) {
        // Narrow, but never narrower than the caption.
        b->setMaximumWidth(std::max(56, b->fontMetrics().horizontalAdvance(b->text()) + 16));
        netButtons->addWidget(b);
    }
    g->addLayout(netButtons, 0, 2);

    ServerListView = new QTreeWidget(servers);
    ServerListView->setObjectName(QStringLiteral("ServerListView"));
    ServerListView->setHeaderLabels({QStringLiteral("Description"), QStringLiteral("Server")});
    // Both columns share the view, whatever its width.
    ServerListView->header()->setSectionResizeMode(QHeaderView::Stretch);
    ServerListView->setRootIsDecorated(false);
    ServerListView->setSelectionMode(QAbstractItemView::SingleSelection);
    ServerListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ServerListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    AddButton = Button(servers, "Button1", "&Add");
    EditButton = Button(servers, "Button2", "&Edit");
    DeleteButton = Button(servers, "Button3", "&Delete");
    ConnectButton = new QToolButton(servers);
    ConnectButton->setObjectName(QStringLiteral("ConnectButton"));
    ConnectButton->setText(QStringLiteral("&Connect"));
    ConnectButton->setPopupMode(QToolButton::MenuButtonPopup);
    ConnectButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ConnectMenu = new QMenu(ConnectButton);
    QAction* current = ConnectMenu->addAction(QStringLiteral("&Current Server"));
    QAction* fresh = ConnectMenu->addAction(QStringLiteral("&New Server"));
    ConnectButton->setMenu(ConnectMenu);
    // The list spans rows 1 to 5 and the four buttons take rows 1 to 4. The stretch on row 5 takes
    // up the spare height, so the buttons stay together at the top.
    g->addWidget(ServerListView, 1, 0, 5, 2);
    int row = 1;
    for (QWidget* b : std::initializer_list<QWidget*>{AddButton, EditButton, DeleteButton, ConnectButton}) {
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        g->addWidget(b, row++, 2);
    }
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 1);
    root->addWidget(servers, 1);

    QGroupBox* def = Group("Default Server", g);
    Edit5 = Edit(def, "Edit5");
    Edit6 = Edit(def, "Edit6");
    Edit1 = Edit(def, "Edit1");
    Edit1->setEchoMode(QLineEdit::Password);
    g->addWidget(Label(def, "&Server:", Edit5), 0, 0);
    g->addWidget(Edit5, 0, 1, 1, 3);
    g->addWidget(Label(def, "&Port:", Edit6), 1, 0);
    g->addWidget(Edit6, 1, 1);
    g->addWidget(Label(def, "Pa&ssword:", Edit1), 1, 2);
    g->addWidget(Edit1, 1, 3);
    root->addWidget(def);

    // Qt sends activated only for the user's own choice, not for setCurrentIndex, so
    // LoadNetworkList has to call LoadServerList itself.
    connect(ServCombo, &QComboBox::activated, this, [this] { LoadServerList(); });
    connect(ServerListView, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddServerClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditServerClick(); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { DeleteServerClick(); });
    connect(NetAddButton, &QPushButton::clicked, this, [this] { AddNetworkClick(); });
    connect(NetEditButton, &QPushButton::clicked, this, [this] { EditNetworkClick(); });
    connect(NetDeleteButton, &QPushButton::clicked, this, [this] { DeleteNetworkClick(); });
    connect(ConnectButton, &QToolButton::clicked, this, [this] { ConnectClick(); });
    // The button's face and "&New Server" do the same; only "&Current Server" takes another path.
    connect(fresh, &QAction::triggered, this, [this] { ConnectClick(); });
    connect(current, &QAction::triggered, this, [this] { CurrentServerClick(); });
    // Nothing is selected yet, so this turns off the buttons that need a row.
    SelectionChanged();
}

std::string TOpServer::RowHost(const QTreeWidgetItem* Row) { return rtl::FromQString(Row->text(scHost)); }
std::string TOpServer::RowPorts(const QTreeWidgetItem* Row)
{
    return rtl::FromQString(Row->data(0, PortsRole).toString());
}
std::string TOpServer::RowPassword(const QTreeWidgetItem* Row)
{
    return rtl::FromQString(Row->data(0, PasswordRole).toString());
}
std::string TOpServer::RowKey(const QTreeWidgetItem* Row) { return rtl::FromQString(Row->data(0, KeyRole).toString()); }

// Tries the profile's own path first and, when no file is there, works the path out again from the
// stored name. Before LoadFromProfile has set profile_ the result is empty, which the handlers
// take as a reason to stop.
std::string TOpServer::FilePath() const
{
    if (!profile_)
        return "";
    const std::string file = profile_->ServerListFile();
    if (!file.empty() && rtl::FileExists(file))
        return file;
    // Made since the profile was read (by an Add here).
    return TUserProfile::ResolveServerListFile(profile_->ReadKey(kServerList));
}

// Gives a path even when there is no file yet, so that the first Add can make it. An empty setting
// ends as servers.dat in the program's folder, and a name starting with '/' is kept as it is.
std::string TOpServer::FileToWrite() const
{
    const std::string file = FilePath();
    if (!file.empty() || !profile_)
        return file;
    std::string name = rtl::NormalizePath(profile_->ReadKey(kServerList));
    if (name.empty())
        name = "servers.dat";
    if (name[0] != '/')
        name = rtl::IncludeTrailingPathDelimiter(TUserProfile::ExecutableFolder()) + name;
    return name;
}

// The pointer holds only until the list is next cleared, since that deletes the rows. Handlers
// therefore take what they need from it before they call LoadServerList.
QTreeWidgetItem* TOpServer::SelectedRow() const
{
    const QList<QTreeWidgetItem*> rows = ServerListView->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

// A Select that is not in the file leaves no network chosen. An empty one falls back to "efnet",
// then to the first name in the sorted list, then to none.
void TOpServer::LoadNetworkList(const std::string& Select)
{
    const std::string file = FilePath();
    ServCombo->clear();
    std::vector<std::string> names;
    if (!file.empty()) {
        rtl::TIniFile ini(file);
        for (const auto& [key, value] : SectionEntries(ini, AllGroups))
            if (!value.empty())
                names.push_back(Capitalised(value));
    }
    // Names that differ only in case count as equal and keep their order from the file.
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return rtl::CompareText(a, b) < 0; });
    for (const std::string& name : names)
        ServCombo->addItem(rtl::ToQString(name));
    int index = -1;
    auto find = [&](const std::string& name) {
        for (int i = 0; i < ServCombo->count(); ++i)
            if (rtl::SameText(rtl::FromQString(ServCombo->itemText(i)), name))
                return i;
        return -1;
    };
    if (!Select.empty())
        index = find(Select);
    else
        index = find("efnet") >= 0 ? find("efnet") : (ServCombo->count() > 0 ? 0 : -1);
    ServCombo->setCurrentIndex(index);
    LoadServerList();
}

void TOpServer::LoadServerList()
{
    const std::string file = FilePath();
    if (ServCombo->currentIndex() < 0 || file.empty())
        return;
    rtl::TIniFile ini(file);
    ServerListView->clear();
    for (const auto& [key, value] : SectionEntries(ini, rtl::FromQString(ServCombo->currentText()))) {
        const std::vector<std::string> f = SplitFields(value, '|');
        // Host, description and ports are required: "host|name" is skipped, while "host|name|6667"
        // becomes a row with an empty password.
        if (f.size() < 3)
            continue;
        auto* row = new QTreeWidgetItem(ServerListView);
        row->setText(scDescription, rtl::ToQString(f[1]));
        row->setText(scHost, rtl::ToQString(f[0]));
        row->setData(0, PortsRole, rtl::ToQString(f[2]));
        row->setData(0, PasswordRole, rtl::ToQString(f.size() > 3 ? f[3] : std::string()));
        row->setData(0, KeyRole, rtl::ToQString(key));
    }
    ServerListView->sortItems(scDescription, Qt::AscendingOrder);
    SelectionChanged();
}

// Without a row the text fields are left alone. That is how the default server set by
// LoadFromProfile survives the filling of the lists that follows it.
void TOpServer::SelectionChanged()
{
    const QTreeWidgetItem* row = SelectedRow();
    if (row) {
        Edit5->setText(rtl::ToQString(RowHost(row)));
        const std::string ports = RowPorts(row);
        // Only the first port of a list is shown: "6667,7000" gives "6667". Without a comma, find
        // returns npos and the whole text is kept, so "6660-6669" stays as it is.
        Edit6->setText(rtl::ToQString(ports.substr(0, ports.find(','))));
        Edit1->setText(rtl::ToQString(RowPassword(row)));
    }
    EditButton->setEnabled(row != nullptr);
    DeleteButton->setEnabled(row != nullptr);
    ConnectButton->setEnabled(row != nullptr);
}

// Needs a chosen network, because the combo box's text names the section written to. Cancelling
// the dialog leaves the file untouched.
void TOpServer::AddServerClick()
{
    const std::string file = FileToWrite();
    if (file.empty() || ServCombo->currentIndex() < 0)
        return;
    TFrmServerEdit dialog(this);
    dialog.setWindowTitle(QStringLiteral("Add Server"));
    if (RunServerEdit(dialog) != QDialog::Accepted)
        return;
    const std::string section = rtl::FromQString(ServCombo->currentText());
    // The lowest free number, so a gap left by a deleted server is filled first: with 0 and 2 in
    // use the new entry gets 1.
    const int key = FreeKey(rtl::TIniFile(file), section);
    WriteEntry(file, section, rtl::IntToStr(key), dialog.Value());
    LoadServerList();
}

void TOpServer::EditServerClick()
{
    const std::string file = FilePath();
    const QTreeWidgetItem* row = SelectedRow();
    if (file.empty() || !row)
        return;
    TFrmServerEdit dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit Server"));
    dialog.Edit3->setText(row->text(scDescription));
    dialog.Edit1->setText(row->text(scHost));
    dialog.Edit4->setText(row->data(0, PasswordRole).toString());
    dialog.Edit2->setText(row->data(0, PortsRole).toString());
    // Built from the row before the dialog runs and compared with the dialog's value afterwards,
    // so accepting without a change writes nothing.
    const std::string old =
        ServerEntryValue(RowHost(row), rtl::FromQString(row->text(scDescription)), RowPorts(row), RowPassword(row));
    const std::string key = rtl::IntToStr(rtl::StrToIntDef(rtl::Trim(RowKey(row)), 0));
    if (RunServerEdit(dialog) != QDialog::Accepted)
        return;
    const std::string value = dialog.Value();
    if (value != old)
        WriteEntry(file, rtl::FromQString(ServCombo->currentText()), key, value);
    LoadServerList();
}

// Removes the one entry and does not renumber the others, so a section may have gaps. FreeKey and
// SectionEntries both cope with them.
void TOpServer::DeleteServerClick()
{
    const std::string file = FilePath();
    const QTreeWidgetItem* row = SelectedRow();
    if (file.empty() || !row)
        return;
    rtl::TIniFile(file).DeleteKey(rtl::FromQString(ServCombo->currentText()), RowKey(row));
    LoadServerList();
}

// Finds the highest numeric key, then tries each number up to it, so a gap does not end the
// search: with keys 0 and 4 it reads 0 to 4. When a name occurs twice, the lowest key wins.
int TOpServer::NetworkKey(const std::string& File, const std::string& Name) const
{
    rtl::TIniFile ini(File);
    int last = -1;
    for (const auto& [key, value] : SectionEntries(ini, AllGroups)) {
        int n = 0;
        if (rtl::TryStrToInt(rtl::Trim(key), n))
            last = std::max(last, n);
    }
    for (int n = 0; n <= last; ++n)
        if (rtl::SameText(ini.ReadString(AllGroups, rtl::IntToStr(n), ""), Name))
            return n;
    return -1;
}

void TOpServer::AddNetworkClick()
{
    const std::string file = FileToWrite();
    if (file.empty())
        return;
    TFrmNetworkEdit dialog(this);
    dialog.setWindowTitle(QStringLiteral("Add Network"));
    if (RunNetworkEdit(dialog) != QDialog::Accepted)
        return;
    const std::string name = rtl::FromQString(dialog.Edit1->text());
    {
        // The inner block ends the batch and closes ini before LoadNetworkList opens the same file
        // again to show the new name.
        rtl::TIniFile ini(file);
        rtl::TIniBatch batch(ini);
        ini.WriteString(AllGroups, rtl::IntToStr(FreeKey(ini, AllGroups)), name);
        ini.WriteString(name, "0", ServerEntryValue(PlaceholderHost, "Dummy Server", "6667", ""));
    }
    LoadNetworkList(name);
}

void TOpServer::EditNetworkClick()
{
    const std::string file = FilePath();
    if (file.empty() || ServCombo->currentIndex() < 0)
        return;
    const std::string old = rtl::FromQString(ServCombo->currentText());
    TFrmNetworkEdit dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit Network"));
    dialog.Edit1->setText(ServCombo->currentText());
    if (RunNetworkEdit(dialog) != QDialog::Accepted)
        return;
    const std::string name = rtl::FromQString(dialog.Edit1->text());
    // Looked up by the old name, as the file still has that one. When it is no longer listed, the
    // result is -1 and nothing is changed.
    const int key = NetworkKey(file, old);
    if (key < 0)
        return;
    {
        rtl::TIniFile ini(file);
        rtl::TIniBatch batch(ini);
        ini.WriteString(AllGroups, rtl::IntToStr(key), name);
        // The servers have to be read before the old section is erased, and written only after it,
        // or a rename that changes nothing but case could erase the new entries. They are numbered
        // afresh: keys 0, 3 and 7 become 0, 1 and 2.
        const auto entries = SectionEntries(ini, old);
        ini.EraseSection(old);
        for (size_t i = 0; i < entries.size(); ++i)
            ini.WriteString(name, rtl::IntToStr(int64_t(i)), entries[i].second);
    }
    LoadNetworkList(name);
}

void TOpServer::DeleteNetworkClick()
{
    const std::string file = FilePath();
    if (file.empty() || ServCombo->currentIndex() < 0)
        return;
    const std::string name = rtl::FromQString(ServCombo->currentText());
    const int key = NetworkKey(file, name);
    if (key < 0)
        return;
    {
        rtl::TIniFile ini(file);
        rtl::TIniBatch batch(ini);
        // The name and its servers are stored in different sections, so both are removed within
        // one batch.
        ini.DeleteKey(AllGroups, rtl::IntToStr(key));
        ini.EraseSection(rtl::LowerCase(name));
    }
    // LoadServerList returns before its own clear when no network is left, so the deleted
    // network's rows are removed here.
    ServerListView->clear();
    LoadNetworkList("");
}

// Works from the text fields and not from the selected row, so a host or port changed by hand is
// the one used. FirstPort reduces the port text to a single number.
void TOpServer::ConnectClick()
{
    ConnectServer(rtl::FromQString(Edit5->text()), rtl::IntToStr(FirstPort(rtl::FromQString(Edit6->text()))), "",
                  rtl::FromQString(Edit1->text()));
}

// Puts the same fields into one command text for the active server: "irc.example.net", 6667 and
// "pw" give "irc.example.net 6667 &pw". Without a password the last part is left out, and without
// an active server nothing happens.
void TOpServer::CurrentServerClick()
{
    TServer* server = FindActiveServer();
    if (!server)
        return;
    const std::string password = rtl::FromQString(Edit1->text());
    std::string text = rtl::FromQString(Edit5->text()) + " " + rtl::IntToStr(FirstPort(rtl::FromQString(Edit6->text())));
    if (!password.empty())
        text += " &" + password;
    CmdServer(server, text);
}

// Keeps a pointer to Profile and not a copy, so the profile has to exist for as long as the page
// is used.
void TOpServer::LoadFromProfile(TUserProfile& Profile)
{
    profile_ = &Profile;
    Edit5->setText(rtl::ToQString(Profile.Server()));
    Edit6->setText(rtl::ToQString(rtl::IntToStr(Profile.Port())));
    Edit1->setText(rtl::ToQString(Profile.Password()));
    LoadNetworkList("efnet");
}

void TOpServer::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kServer, rtl::FromQString(Edit5->text()));
    rtl::TStringList ports;
    ParsePortList(rtl::FromQString(Edit6->text()), ports);
    // The profile holds one port as a number, so only the first entry of the parsed list is saved.
    Profile.WriteKey(kPort, rtl::StrToInt(ports[0]));
    Profile.WriteKey(kPassword, rtl::FromQString(Edit1->text()));
}
