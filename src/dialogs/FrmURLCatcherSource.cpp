/*
 * Shows the URLs caught for one server session in a table where they can be opened, added, edited,
 * deleted or sent to a chat window. The constructor copies the profile's list into tree rows, and
 * all edits work on those rows alone until OK rebuilds the list from them and saves it. The
 * session is remembered by its handle and looked up anew whenever it is needed, since it may be
 * gone while the dialog is open. The enable box is the exception to the copy: it writes to the
 * profile at once.
 */
#include "dialogs/FrmURLCatcherSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/ServerList.h"
#include "core/SessionWindows.h"
#include "core/URLList.h"
#include "core/userprofile.h"
#include "dialogs/FrmAddURLSource.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/IRCWindows.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

namespace {

// Used as column indexes, so the order must match the header labels set in the constructor.
enum Column { colKind, colDescription, colFrom, colDate };
// Where a row keeps its values.
constexpr int AddressRole = Qt::UserRole;
// The real title is kept apart from the visible text, because the description column shows the
// address when there is no title.
constexpr int TitleRole = Qt::UserRole + 1;
// The full date value; the column shows it only as formatted text, from which it could not be
// restored exactly.
constexpr int DateRole = Qt::UserRole + 2;

} // namespace

// Plain case-sensitive substring tests, made in order: an address holding both "ftp" and "@" is an
// FTP Site, because that test comes first.
const char* URLKindOf(const std::string& Address)
{
    if (Address.find("ftp") != std::string::npos)
        return "FTP Site";
    if (Address.find('@') != std::string::npos)
        return "E-mail Address";
    return "Website";
}

// Server may be null, which stores handle 0. Rows are loaded only when both the session and its
// profile are found.
TFrmURLCatcher::TFrmURLCatcher(TServer* Server, QWidget* parent)
    : QDialog(parent), session_(Server ? Server->Handle() : 0)
{
    setObjectName(QStringLiteral("TFrmURLCatcher"));
    setWindowTitle(QStringLiteral("URL Catcher"));
    auto* column = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("URL Catcher"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    column->addWidget(Label1);
    auto* hint = new QLabel(QStringLiteral("You can select a URL and change its settings or remove it."), this);
    hint->setWordWrap(true);
    column->addWidget(hint);

    auto* middle = new QHBoxLayout;
    URLList = new QTreeWidget(this);
    URLList->setObjectName(QStringLiteral("URLList"));
    URLList->setRootIsDecorated(false);
    URLList->setSelectionBehavior(QAbstractItemView::SelectRows);
    URLList->setSelectionMode(QAbstractItemView::SingleSelection);
    URLList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    URLList->setHeaderLabels({QStringLiteral("!"), QStringLiteral("Description"), QStringLiteral("Added By"),
                              QStringLiteral("Date")});
    URLList->setColumnWidth(colKind, 110);
    URLList->setColumnWidth(colDescription, 220);
    URLList->setColumnWidth(colFrom, 90);
    URLList->setContextMenuPolicy(Qt::CustomContextMenu);
    middle->addWidget(URLList, 1);
    auto* side = new QVBoxLayout;
    auto button = [&](QPushButton*& b, const char* name, const char* caption) {
        b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // Without this, a focused side button would take over Enter from OK.
        b->setAutoDefault(false);
        side->addWidget(b);
    };
    button(Button4, "Button4", "&Open...");
    button(Button1, "Button1", "&Add...");
    button(Button2, "Button2", "&Edit...");
    button(Button3, "Button3", "&Delete");
    button(Button5, "Button5", "&Clear");
    side->addStretch(1);
    middle->addLayout(side);
    column->addLayout(middle, 1);

    auto* bottom = new QHBoxLayout;
    CheckBox1 = new QCheckBox(QStringLiteral("&Enable URL Catcher"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    Button7 = new QPushButton(QStringLiteral("OK"), this);
    Button7->setObjectName(QStringLiteral("Button7"));
    Button7->setDefault(true);
    Button6 = new QPushButton(QStringLiteral("Cancel"), this);
    Button6->setObjectName(QStringLiteral("Button6"));
    bottom->addWidget(Button7);
    bottom->addWidget(Button6);
    column->addLayout(bottom);
    resize(620, 360);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // The first, second, third and last entries have no action of their
    // own: the buttons do those jobs.
    PopupMenu1->addAction(QStringLiteral("&New URL..."));
    QAction* editURL = PopupMenu1->addAction(QStringLiteral("&Edit URL..."));
    QAction* deleteURL = PopupMenu1->addAction(QStringLiteral("&Delete URL"));
    QAction* openURL = PopupMenu1->addAction(QStringLiteral("&Open URL..."));
    Sendto = PopupMenu1->addMenu(QStringLiteral("&Send To"));
    Sendto->setObjectName(QStringLiteral("Sendto"));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("&Options..."));

    // The callable is copied into the returned lambda, since the slots run long after this
    // constructor's locals are gone.
    const auto guarded = [](auto f) { return [f] { rtl::Application.Guard(f); }; };
    connect(Button4, &QPushButton::clicked, this, guarded([this] { OpenSelected(); }));
    connect(openURL, &QAction::triggered, this, guarded([this] { OpenSelected(); }));
    connect(Button1, &QPushButton::clicked, this, guarded([this] { AddURL(); }));
    connect(Button2, &QPushButton::clicked, this, guarded([this] { EditSelected(); }));
    // Deleting an item also takes it out of the tree, and deleting null does nothing. The
    // profile's list is untouched until OK.
    connect(Button3, &QPushButton::clicked, this, [this] { delete URLList->currentItem(); });
    connect(Button5, &QPushButton::clicked, this, [this] { URLList->clear(); });
    connect(Button7, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button6, &QPushButton::clicked, this, &QDialog::reject);
    connect(URLList, &QTreeWidget::itemDoubleClicked, this, guarded([this] {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                OpenSelected();
                QApplication::restoreOverrideCursor();
            }));
    connect(URLList, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    // Written at the moment of the click, so Cancel does not take it back.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        rtl::Application.Guard([&] {
            if (TServer* s = Session())
                if (TUserProfile* p = s->GetProfile())
                    p->WriteKey(kURLC, on);
        });
    });
    connect(URLList, &QWidget::customContextMenuRequested, this, [=, this](const QPoint& at) {
        rtl::Application.Guard([&] {
            // The current item can be unselected, so both are tested before the row actions are
            // offered.
            const bool selected = URLList->currentItem() && URLList->currentItem()->isSelected();
            // Rebuilt at each opening of the menu, because windows may have come or gone since the
            // last time.
            BuildSendTo();
            for (QAction* a : {editURL, deleteURL, openURL})
                a->setEnabled(selected);
            Sendto->setEnabled(selected && Session());
            PopupMenu1->popup(URLList->viewport()->mapToGlobal(at));
        });
    });

    if (TServer* s = Session()) {
        if (TUserProfile* p = s->GetProfile()) {
            // Without the blocker, setChecked would fire toggled and write back the value just
            // read.
            const QSignalBlocker quiet(CheckBox1);
            CheckBox1->setChecked(p->ReadKey(kURLC));
            const TURLList& list = p->URLList();
            for (int i = 0; i < list.Count(); ++i) {
                const TURL* u = list.GetURL(i);
                AddRow(u->URL, u->Title, u->From, u->Date);
            }
        }
    }
    URLList->sortItems(colKind, Qt::AscendingOrder);
    // Turned on after loading, so the rows are not sorted again at each insertion. From here on, a
    // new or changed row moves to its sorted place by itself.
    URLList->setSortingEnabled(true);
    SelectionChanged();
}

// Null when there is no server list or the handle is no longer found; callers must test the result
// and not keep it.
TServer* TFrmURLCatcher::Session() const { return AllServers ? AllServers->FindServer(session_) : nullptr; }

std::string TFrmURLCatcher::AddressOf(const QTreeWidgetItem* Row)
{
    return rtl::FromQString(Row->data(colKind, AddressRole).toString());
}
std::string TFrmURLCatcher::TitleOf(const QTreeWidgetItem* Row)
{
    return rtl::FromQString(Row->data(colKind, TitleRole).toString());
}
std::string TFrmURLCatcher::FromOf(const QTreeWidgetItem* Row) { return rtl::FromQString(Row->text(colFrom)); }
double TFrmURLCatcher::DateOf(const QTreeWidgetItem* Row) { return Row->data(colKind, DateRole).toDouble(); }

// Sets both the visible texts and the hidden values, so the two cannot drift apart. An empty title
// shows the address but is stored empty, and a date of 0 shows as blank. With sorting on the row
// may change its position, but the pointer stays valid.
void TFrmURLCatcher::SetRow(QTreeWidgetItem* Row, const std::string& Address, const std::string& Title,
                            const std::string& From, double Date)
{
    Row->setText(colKind, QString::fromLatin1(URLKindOf(Address)));
    Row->setText(colDescription, rtl::ToQString(Title.empty() ? Address : Title));
    Row->setText(colFrom, rtl::ToQString(From));
    Row->setText(colDate, Date == 0 ? QString() : rtl::ToQString(rtl::DateToStr(Date)));
    Row->setData(colKind, AddressRole, rtl::ToQString(Address));
    Row->setData(colKind, TitleRole, rtl::ToQString(Title));
    Row->setData(colKind, DateRole, Date);
}

QTreeWidgetItem* TFrmURLCatcher::AddRow(const std::string& Address, const std::string& Title,
                                        const std::string& From, double Date)
{
    auto* row = new QTreeWidgetItem;
    // Filled before it is inserted, so that sorting sees the final texts. The tree owns the row
    // afterwards.
    SetRow(row, Address, Title, From, Date);
    URLList->addTopLevelItem(row);
    return row;
}

void TFrmURLCatcher::SelectionChanged()
{
    const bool selected = !URLList->selectedItems().isEmpty();
    // Add and Clear are left out because they need no selected row.
    for (QPushButton* b : {Button4, Button2, Button3})
        b->setEnabled(selected);
}

void TFrmURLCatcher::OpenSelected()
{
    if (const QTreeWidgetItem* row = URLList->currentItem())
        OpenURL(AddressOf(row));
}

void TFrmURLCatcher::AddURL()
{
    TFrmAddURL dialog(this);
    TServer* s = Session();
    dialog.FixNickname(s ? s->Nick : std::string());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The date is taken after the dialog was accepted. Making the row current also selects it,
    // which enables the row buttons.
    URLList->setCurrentItem(AddRow(dialog.Address(), dialog.Description(), dialog.Nickname(), rtl::Now()));
}

void TFrmURLCatcher::EditSelected()
{
    QTreeWidgetItem* row = URLList->currentItem();
    if (!row)
        return;
    TFrmAddURL dialog(this);
    dialog.setWindowTitle(QStringLiteral("Edit URL"));
    // Taken from the stored title and not from the visible column, so that an address shown in
    // place of a missing title does not become the title.
    dialog.Edit1->setText(rtl::ToQString(TitleOf(row)));
    dialog.Edit2->setText(rtl::ToQString(AddressOf(row)));
    dialog.Edit3->setText(rtl::ToQString(FromOf(row)));
    // Events keep running while the dialog is open, so the row is looked up again; the search
    // compares pointers only and does not touch a row that was deleted.
    if (dialog.exec() != QDialog::Accepted || URLList->indexOfTopLevelItem(row) < 0)
        return;
    // An edit keeps the original date.
    SetRow(row, dialog.Address(), dialog.Description(), dialog.Nickname(), DateOf(row));
}

// Lists channels first, then a separator, then queries and DCC chats. A missing window list skips
// both loops and leads to the "[Empty]" entry.
void TFrmURLCatcher::BuildSendTo()
{
    Sendto->clear();
    TServer* s = Session();
    TWindowlist* windows = s ? s->Windows : nullptr;
    auto add = [this](const TWindow* w) {
        QAction* a = Sendto->addAction(rtl::ToQString(w->Name));
        // The "=" marks a DCC chat for SendSelectedTo: a chat named "Bob" is shown as "Bob" but
        // stored as "=Bob". Only the name is kept, so a window closed in the meantime leaves no
        // dangling pointer.
        a->setData(rtl::ToQString(w->Kind == wkDCCChat ? "=" + w->Name : w->Name));
        connect(a, &QAction::triggered, this, [this, a] {
            rtl::Application.Guard([&] { SendSelectedTo(rtl::FromQString(a->data().toString())); });
        });
    };
    for (int i = 0; windows && i < windows->Count(); ++i)
        if (windows->GetWindow(i)->Kind == wkChannel)
            add(windows->GetWindow(i));
    Sendto->addSeparator();
    for (int i = 0; windows && i < windows->Count(); ++i) {
        const TWindow* w = windows->GetWindow(i);
        if (w->Kind == wkQuery || w->Kind == wkDCCChat)
            add(w);
    }
    // The separator counts as an action, so a size of 1 means that no window was added.
    if (Sendto->actions().size() == 1)
        Sendto->addAction(QStringLiteral("[Empty]"))->setEnabled(false);
}

void TFrmURLCatcher::SendSelectedTo(const std::string& Name)
{
    const QTreeWidgetItem* row = URLList->currentItem();
    TServer* s = Session();
    if (!row || !s || Name.empty())
        return;
    const std::string title = TitleOf(row);
    // With the title "News" the text sent is "News: " and the address; without a title it is the
    // address alone.
    const std::string text = title.empty() ? AddressOf(row) : title + ": " + AddressOf(row);
    if (Name[0] == '=') {
        // The leading "=" is cut off again before the name is used.
        if (ISessionWindows* w = SessionWindows())
            w->SendDccChatText(s, Name.substr(1), text);
        return;
    }
    s->SendWindowText(Name, text);
}

void TFrmURLCatcher::accept()
{
    rtl::Application.Guard([this] {
        TServer* s = Session();
        TUserProfile* p = s ? s->GetProfile() : nullptr;
        // Without a session or profile nothing is stored, yet the dialog still closes, because
        // QDialog::accept stands outside the guarded part.
        if (!p)
            return;
        TURLList& list = p->URLList();
        // The list is emptied and refilled from the rows, so it takes on the order shown in the
        // table.
        list.Clear();
        for (int i = 0; i < URLList->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = URLList->topLevelItem(i);
            // Each entry is given the list when constructed; nothing here adds or frees it
            // separately.
            auto* u = new TURL(&list);
            u->URL = AddressOf(row);
            u->Title = TitleOf(row);
            u->Date = DateOf(row);
            u->From = FromOf(row);
        }
        // A list without a file name is updated in memory only.
        if (!list.FileName().empty())
            list.SaveToFile(list.FileName());
    });
    QDialog::accept();
}

void TFrmURLCatcher::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The heading keeps its bold face.
    TakeAppFont(this);
    // The heading got a font of its own in the constructor, so it is handled separately from the
    // dialog.
    TakeAppFont(Label1);
}

// Returns once the dialog is closed; the result is not needed, as accept has already stored the
// changes.
void ShowURLCatcher(TServer* Active)
{
    TFrmURLCatcher dialog(Active, QApplication::activeWindow());
    dialog.exec();
}
