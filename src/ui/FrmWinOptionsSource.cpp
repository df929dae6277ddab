/*
 * Shows the properties of a channel, chat or status window and applies them on OK. The creators at
 * the end choose the profile section for defaults, construct the dialog, call LoadDisplayOptions
 * and open it. For a channel the constructor also copies the channel's state and asks the server
 * for the ban list; the replies come in through BanListEntry and BanListEnded, which find the
 * waiting dialog in g_dialogs. OkClicked saves the display options, then sends the differences
 * between controls and channel as MODE and TOPIC lines. If a dialog closes before its ban list has
 * ended, an entry in g_dropped absorbs the rest.
 */
#include "ui/FrmWinOptionsSource.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "core/Channels.h"
#include "core/ProfileKeys.h"
#include "core/ServerList.h"
#include "core/TopicHistory.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ChatWindows.h"
#include "ui/FtmIRCSource.h"
#include "ui/IRCWindows.h"
#include "core/DispatchTables.h"
#include "utils/ExtFuncs.h"
#include "utils/Version.h"

namespace {

// Ban-list lines a dialog keeps at most.
constexpr size_t MaxBanLines = 10000;

// Holds channel dialogs only, in the order they were opened. Ban replies go to the first one that
// still waits, so two dialogs on one channel are served one after the other.
std::vector<QPointer<TFrmWinOptions>> g_dialogs;

// Ban lists whose dialog closed before their end arrived: dropped until it
// does.
struct TDroppedBanList {
    // A handle and not a pointer, because the record can outlast the session.
    int32_t Handle;
    std::string Channel;
};
// One record for each unfinished request, so the same channel may occur more than once.
std::vector<TDroppedBanList> g_dropped;

// Null for handle 0 or when there is no server list; the dialog calls this at each use instead of
// keeping a pointer.
TServer* SessionOf(int32_t handle) { return handle && AllServers ? AllServers->FindServer(handle) : nullptr; }

// Cuts off the mode parameters, whose characters must not be taken for mode letters: "+kn secret"
// gives "+kn", so the s of the key does not count as mode s. Text without a space comes back
// whole.
std::string FirstToken(const std::string& Text) { return Text.substr(0, Text.find(' ')); }

bool HasLetter(const std::string& Modes, char Letter) { return FirstToken(Modes).find(Letter) != std::string::npos; }

// A whole decimal number from 0 up; -1 for any other text.
int64_t WholeNumber(const std::string& Text)
{
    int32_t v = -1;
    // The digit test also rejects signs and blanks, so "50" gives 50 while "+5", "5 " and a number
    // that fails to convert give -1.
    if (Text.empty() || Text.find_first_not_of("0123456789") != std::string::npos || !rtl::TryStrToInt(Text, v))
        return -1;
    return v;
}

QString Q(const std::string& s) { return rtl::ToQString(s); }

// Returns the widget with its own type, so that creating, naming and assigning fit in one
// expression.
template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Ties a mode letter to its check box through a pointer to member, so one constant table serves
// every dialog. The letters l and k are not in the table, since they come with a value and are
// handled separately.
struct TModeBox {
    char Letter;
    QCheckBox* TFrmWinOptions::*Box;
};

// The boxes of the letters without a parameter, in the order the change
// text lists removals.
const TModeBox ModeBoxes[] = {
    {'m', &TFrmWinOptions::ChkModerated}, {'s', &TFrmWinOptions::ChkSecret},
    {'t', &TFrmWinOptions::ChkOpsTopic},  {'n', &TFrmWinOptions::ChkNoOutside},
    {'p', &TFrmWinOptions::ChkPrivate},   {'i', &TFrmWinOptions::ChkInvite},
    {'a', &TFrmWinOptions::ChkAnonymous},
};

} // namespace

// Server, Channel and Form may each be null. All pages are built whatever the window, and the
// channel pages are discarded again if there is no channel. The display options are not read here:
// the creator must call LoadDisplayOptions before opening the dialog.
TFrmWinOptions::TFrmWinOptions(TServer* Server, TChannel* Channel, TFtmIRC* Form,
                               const std::string& DefaultSection, QWidget* parent)
    : QDialog(parent),
      serverHandle_(Server ? Server->Handle() : 0),
      channel_(Channel ? Channel->Name : std::string()),
      form_(Form),
      hasWindow_((Form && Form->Window) || Channel),
      channelWindow_(Channel != nullptr),
      defaultSection_(DefaultSection)
{
    setObjectName(QStringLiteral("FrmWinOptions"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The first name available wins: channel, then form, then server host. The host only reaches
    // the title, since a dialog without a window uses the section "STATUS".
    const std::string windowName = Channel                  ? Channel->Name
                                   : Form && Form->Window ? Form->Name
                                   : Server               ? Server->Host
                                                          : std::string();
    windowSection_ = hasWindow_ ? WindowSectionName(windowName) : std::string("STATUS");
    auto* root = new QVBoxLayout(this);
    PageControl = Named(new QTabWidget(this), "PageControl");
    root->addWidget(PageControl);

    // ---- "&Channel"
    auto* channelPage = Named(new QWidget, "TabChannel");
    auto* channelRows = new QVBoxLayout(channelPage);
    auto* topicBox = Named(new QGroupBox(QStringLiteral("Topic"), channelPage), "GrpTopic");
    auto* topicRows = new QGridLayout(topicBox);
    CmbTopic = Named(new QComboBox(topicBox), "CmbTopic");
    CmbTopic->setEditable(true);
    // Pressing Enter must not add the typed text to the list of earlier topics.
    CmbTopic->setInsertPolicy(QComboBox::NoInsert);
    // Sizes the box by the minimum length set below, so a long topic does not widen the dialog.
    CmbTopic->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CmbTopic->setMinimumContentsLength(30);
    topicRows->addWidget(CmbTopic, 0, 0, 1, 4);
    auto label = [](const char* text, QWidget* parent) { return new QLabel(QString::fromLatin1(text), parent); };
    LblSetBy = Named(new QLabel(topicBox), "LblSetBy");
    LblSetTime = Named(new QLabel(topicBox), "LblSetTime");
    topicRows->addWidget(label("Set By:", topicBox), 1, 0);
    topicRows->addWidget(LblSetBy, 1, 1);
    topicRows->addWidget(label("Set Time:", topicBox), 1, 2);
    topicRows->addWidget(LblSetTime, 1, 3);
    topicRows->setColumnStretch(1, 1);
    topicRows->setColumnStretch(3, 1);
    channelRows->addWidget(topicBox);

    auto* modeBox = Named(new QGroupBox(QStringLiteral("Modes"), channelPage), "GrpModes");
    auto* modeRows = new QGridLayout(modeBox);
    auto box = [&](const char* name, const char* caption, int row, int column) {
        auto* b = Named(new QCheckBox(QString::fromLatin1(caption), modeBox), name);
        modeRows->addWidget(b, row, column);
        return b;
    };
    ChkSecret = box("ChkSecret", "&Secret", 0, 0);
    ChkPrivate = box("ChkPrivate", "&Private", 1, 0);
    ChkInvite = box("ChkInvite", "&Invite Only", 2, 0);
    ChkAnonymous = box("ChkAnonymous", "&Anonymous Ops", 3, 0);
    ChkModerated = box("ChkModerated", "&Moderated", 0, 1);
    ChkNoOutside = box("ChkNoOutside", "&No Outside Messages", 1, 1);
    ChkOpsTopic = box("ChkOpsTopic", "Ops Only &Topic", 2, 1);
    ChkLimit = box("ChkLimit", "User &Limit:", 0, 2);
    EdtLimit = Named(new QLineEdit(modeBox), "EdtLimit");
    modeRows->addWidget(EdtLimit, 0, 3);
    ChkKey = box("ChkKey", "&Key:", 1, 2);
    EdtKey = Named(new QLineEdit(modeBox), "EdtKey");
    modeRows->addWidget(EdtKey, 1, 3);
    channelRows->addWidget(modeBox);

    auto* info = new QGridLayout;
    LblCreated = Named(new QLabel(channelPage), "LblCreated");
    info->addWidget(label("Created:", channelPage), 0, 0);
    info->addWidget(LblCreated, 0, 1);
    LblURLCaption = label("URL:", channelPage);
    LblURL = Named(new QLabel(channelPage), "LblURL");
    LblURL->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    LblURL->setCursor(Qt::PointingHandCursor);
    LblURL->setTextInteractionFlags(Qt::TextSelectableByMouse);
    info->addWidget(LblURLCaption, 1, 0);
    info->addWidget(LblURL, 1, 1);
    info->setColumnStretch(1, 1);
    channelRows->addLayout(info);
    channelRows->addStretch();

    // ---- "&User Lists"
    auto* listsPage = Named(new QWidget, "TabUserLists");
    auto* listsRows = new QVBoxLayout(listsPage);
    auto* kinds = new QHBoxLayout;
    for (const char* caption : {"&Bans", "&Exemptions", "&Invites"})
        kinds->addWidget(new QPushButton(QString::fromLatin1(caption), listsPage));
    kinds->addStretch();
    listsRows->addLayout(kinds);
    BanStack = Named(new QStackedWidget(listsPage), "BanStack");
    auto* waitPanel = Named(new QWidget, "PnlBanWait");
    auto* waitRows = new QVBoxLayout(waitPanel);
    waitRows->addStretch();
    LblBanWait = Named(new QLabel(QStringLiteral("Retrieving list of bans..."), waitPanel), "LblBanWait");
    LblBanWait->setAlignment(Qt::AlignCenter);
    BanAnimation = Named(new QProgressBar(waitPanel), "BanAnimation");
    // An empty range makes the bar a busy indicator, as the length of the ban list is not known
    // beforehand.
    BanAnimation->setRange(0, 0);
    BanAnimation->setTextVisible(false);
    BanAnimation->setMaximumWidth(160);
    waitRows->addWidget(LblBanWait);
    waitRows->addWidget(BanAnimation, 0, Qt::AlignHCenter);
    waitRows->addStretch();
    BanList = Named(new QTreeWidget, "BanList");
    BanList->setRootIsDecorated(false);
    BanList->setHeaderLabels({QStringLiteral("Hostmask"), QStringLiteral("Date Set"), QStringLiteral("Set By")});
    BanList->header()->resizeSection(0, 170);
    BanList->header()->resizeSection(1, 150);
    // The first page added is the one shown, so the waiting text stays up until BanListReceived
    // switches to the list.
    BanStack->addWidget(waitPanel);
    BanStack->addWidget(BanList);
    listsRows->addWidget(BanStack);
    // A click anywhere in a row flips its tick, which decides whether the ban is kept. Without
    // operator status the rows carry no tick and a click changes nothing.
    connect(BanList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        if (operator_ && item)
            item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });

    // ---- "&Display"
    auto* displayPage = Named(new QWidget, "TabDisplay");
    auto* displayRows = new QVBoxLayout(displayPage);
    ChkDocked = Named(new QCheckBox(QStringLiteral("Docked To Kelvarn"), displayPage), "ChkDocked");
    ChkLogging = Named(new QCheckBox(QStringLiteral("Enable &Logging"), displayPage), "ChkLogging");
    ChkStripCodes = Named(new QCheckBox(QStringLiteral("Strip &Codes From Log"), displayPage), "ChkStripCodes");
    ChkDeNoise = Named(new QCheckBox(QStringLiteral("Strip All &Noise"), displayPage), "ChkDeNoise");
    ChkDefaultOptions = Named(new QCheckBox(QStringLiteral("Set as &Default Channel Options"), displayPage),
                              "ChkDefaultOptions");
    for (QWidget* w : {(QWidget*)ChkDocked, (QWidget*)ChkLogging, (QWidget*)ChkStripCodes, (QWidget*)ChkDeNoise,
                       (QWidget*)ChkDefaultOptions})
        displayRows->addWidget(w);
    GrpNickList = Named(new QGroupBox(QStringLiteral("&Nickname List"), displayPage), "GrpNickList");
    auto* nickRows = new QVBoxLayout(GrpNickList);
    RbRight = Named(new QRadioButton(QStringLiteral("Display on &Right"), GrpNickList), "RbRight");
    RbLeft = Named(new QRadioButton(QStringLiteral("Display on &Left"), GrpNickList), "RbLeft");
    ChkDefaultPosition = Named(new QCheckBox(QStringLiteral("Set as &Default Position"), GrpNickList),
                               "ChkDefaultPosition");
    nickRows->addWidget(RbRight);
    nickRows->addWidget(RbLeft);
    nickRows->addWidget(ChkDefaultPosition);
    displayRows->addWidget(GrpNickList);
    displayRows->addStretch();

    // ---- "&Background"
    auto* backgroundPage = Named(new QWidget, "TabBackground");
    auto* backgroundRows = new QVBoxLayout(backgroundPage);
    ChkUseBackground = Named(new QCheckBox(QStringLiteral("Use &Background Image"), backgroundPage),
                             "ChkUseBackground");
    backgroundRows->addWidget(ChkUseBackground);
    auto* fileRow = new QHBoxLayout;
    EdtBackground = Named(new QLineEdit(backgroundPage), "EdtBackground");
    BtnBrowse = Named(new QPushButton(QStringLiteral("Browse..."), backgroundPage), "BtnBrowse");
    fileRow->addWidget(label("Image Filename:", backgroundPage));
    fileRow->addWidget(EdtBackground, 1);
    fileRow->addWidget(BtnBrowse);
    backgroundRows->addLayout(fileRow);
    auto* styles = new QHBoxLayout;
    const char* const styleNames[] = {"&Normal", "&Centre", "&Stretch", "&Tile"};
    for (int i = 0; i < 4; ++i) {
        RbBGType[i] = new QRadioButton(QString::fromLatin1(styleNames[i]), backgroundPage);
        RbBGType[i]->setObjectName(QStringLiteral("RbBGType%1").arg(i));
        styles->addWidget(RbBGType[i]);
    }
    styles->addStretch();
    backgroundRows->addLayout(styles);
    ChkDefaultBackground = Named(new QCheckBox(QStringLiteral("Set as &Default Channel Background"), backgroundPage),
                                 "ChkDefaultBackground");
    backgroundRows->addWidget(ChkDefaultBackground);
    backgroundRows->addStretch();
    // clicked is not emitted by setChecked, so LoadDisplayOptions has to call
    // UpdateBackgroundControls itself.
    connect(ChkUseBackground, &QCheckBox::clicked, this, [this] { UpdateBackgroundControls(); });
    connect(BtnBrowse, &QPushButton::clicked, this, [this] {
        const QString current = EdtBackground->text();
        // A path that no longer exists is not used as the starting point; the file dialog then
        // gets an empty one.
        const QString start = rtl::FileExists(rtl::FromQString(current)) ? current : QString();
        const QString chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Background Image"), start,
            QStringLiteral("Image Files (*.jpg *.bmp);;All Files (*)"), nullptr, QFileDialog::DontUseNativeDialog);
        if (!chosen.isEmpty())
            EdtBackground->setText(chosen);
    });

    // addTab takes ownership of a page. Unused channel pages have no parent and must be deleted
    // here; from then on the members pointing to their controls, such as CmbTopic or ChkLimit,
    // must not be touched. Code that uses them therefore has to be limited to channel dialogs.
    if (channelWindow_) {
        PageControl->addTab(channelPage, QStringLiteral("&Channel"));
        PageControl->addTab(listsPage, QStringLiteral("&User Lists"));
    } else {
        channelPage->deleteLater();
        listsPage->deleteLater();
    }
    PageControl->addTab(displayPage, QStringLiteral("&Display"));
    PageControl->addTab(backgroundPage, QStringLiteral("&Background"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    BtnOK = Named(new QPushButton(QStringLiteral("OK"), this), "BtnOK");
    BtnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
    BtnOK->setDefault(true);
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);
    root->addLayout(buttons);
    connect(BtnOK, &QPushButton::clicked, this, [this] { rtl::Application.Guard([&] { OkClicked(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (!AppFontName.empty()) {
        QFont f = font();
        // Only the family is replaced; size and the other attributes stay as they were.
        f.setFamily(Q(AppFontName));
        setFont(f);
    }
    setWindowTitle(Q("Properties - " + windowName));
    if (Form)
        ChkDocked->setChecked(Form->IsDocked());
    else
        ChkDocked->hide();
    if (Channel && Server) {
        // These copies stand in for the channel in ChannelChangeLines if it can no longer be found
        // when OK is pressed.
        modes_ = Channel->Modes;
        key_ = Channel->Key;
        limit_ = Channel->Limit;
        topic_ = Channel->Topic;
        CmbTopic->setEditText(Q(Channel->Topic));
        LblSetTime->setText(Q(Channel->TopicSetAt.empty() ? std::string("Unknown") : Channel->TopicSetAt));
        LblSetBy->setText(Q(Channel->TopicSetBy.empty() ? std::string("Unknown") : Channel->TopicSetBy));
        LblURL->setText(Q(Channel->URL));
        LblURLCaption->setVisible(!Channel->URL.empty());
        LblURL->setVisible(!Channel->URL.empty());
        LoadChannelInfo(Server, Channel);
        // Must follow the assignment of modes_, which ApplyRights examines for the letter t.
        // Operator status is taken once, here, and does not follow later changes.
        ApplyRights(Channel->Users && Channel->Users->HasOpStatus());
        // Registered before the request goes out, so the dialog can already be found when the
        // first reply arrives.
        g_dialogs.push_back(this);
        // Mode b without a mask asks for the list of bans and changes nothing.
        Server->SendLine("MODE " + channel_ + " b");
    }
    PageControl->setCurrentIndex(0);
}

TFrmWinOptions::~TFrmWinOptions()
{
    // The request is still unanswered, so a record is left for BanListEntry and BanListEnded to
    // absorb the replies. No record is added once there are 64, which bounds the list if ends
    // never arrive.
    if (IsChannelDialog() && !banListDone_ && g_dropped.size() < 64)
        g_dropped.push_back({serverHandle_, channel_});
    // The comparison with this is needed because a QPointer is cleared only later, in the QObject
    // destructor. Entries already null are removed as well.
    std::erase_if(g_dialogs, [this](const QPointer<TFrmWinOptions>& d) { return !d || d == this; });
}

TServer* TFrmWinOptions::Session() const { return SessionOf(serverHandle_); }

// Null when the session is gone or has no profile; callers test for it.
TUserProfile* TFrmWinOptions::Profile() const
{
    TServer* s = Session();
    return s ? s->GetProfile() : nullptr;
}

// Formats Unix seconds with the profile's long date and its choice of UTC. Without a profile the
// default format is used and UTC is off. The suffix appears only if it is asked for and the time
// is in UTC.
std::string TFrmWinOptions::DateText(int64_t Seconds, bool Suffix) const
{
    TUserProfile* p = Profile();
    const bool utc = p && p->UseUTC();
    const std::string format = p ? p->LongDate() : ProfileDefault(kLongDate);
    std::string r = rtl::FormatDateTime(format, DateTimeFromUnixTime(utc, double(Seconds)));
    return utc && Suffix ? r + " (UTC)" : r;
}

void TFrmWinOptions::LoadChannelInfo(TServer* Server, TChannel* Channel)
{
    TUserProfile* p = Server->GetProfile();
    // Only the display is masked: text() still returns the real key, so the comparison on OK works
    // as usual.
    if (p && p->ReadKey(kHideKey))
        EdtKey->setEchoMode(QLineEdit::Password);
    // A creation time of 0 means that it is not known.
    LblCreated->setText(Channel->Created == 0 ? QStringLiteral("Unknown") : Q(DateText(Channel->Created, true)));
    if (Server->Topics)
        for (int i = 0; i < Server->Topics->Count(); ++i) {
            const TTopic* t = Server->Topics->GetTopic(i);
            if (rtl::SameText(t->Channel, channel_))
                CmbTopic->addItem(Q(t->Topic));
        }
    // Adding the first item to an empty combo box selects it and puts it in the edit field, so the
    // current topic has to be set again after the loop.
    CmbTopic->setEditText(Q(Channel->Topic));
    const std::string token = FirstToken(Channel->Modes);
    // The value is shown only while the mode is set; otherwise the box stays clear and the field
    // empty.
    if (HasLetter(token, 'l')) {
        ChkLimit->setChecked(true);
        EdtLimit->setText(QString::number(Channel->Limit));
    }
    if (HasLetter(token, 'k')) {
        ChkKey->setChecked(true);
        EdtKey->setText(Q(Channel->Key));
    }
    for (const TModeBox& m : ModeBoxes)
        (this->*m.Box)->setChecked(HasLetter(token, m.Letter));
}

// Only takes rights away: a call with true after one with false would not enable the controls
// again.
void TFrmWinOptions::ApplyRights(bool Operator)
{
    operator_ = Operator;
    if (Operator)
        return;
    for (const TModeBox& m : ModeBoxes)
        (this->*m.Box)->setEnabled(false);
    ChkLimit->setEnabled(false);
    ChkKey->setEnabled(false);
    for (QLineEdit* e : {EdtLimit, EdtKey}) {
        // Read-only instead of disabled, so the text can still be selected; the palette change
        // below gives it the disabled colour.
        e->setReadOnly(true);
        QPalette pal = e->palette();
        pal.setColor(QPalette::Text, pal.color(QPalette::Disabled, QPalette::Text));
        e->setPalette(pal);
    }
    BanList->setEnabled(false);
    // Mode t reserves the topic for operators. Without it everyone in the channel may change the
    // topic, so the field stays usable.
    if (HasLetter(modes_, 't'))
        CmbTopic->setEnabled(false);
}

void TFrmWinOptions::LoadDisplayOptions()
{
    TUserProfile* p = Profile();
    // With no profile the built-in defaults fill the controls, and SaveDisplayOptions later writes
    // nothing.
    const TUserProfile& profile = p ? *p : DefaultsProfile();
    if (hasWindow_) {
        if (!channelWindow_) {
            GrpNickList->hide();
            ChkDeNoise->hide();
            ChkDefaultBackground->setText(QStringLiteral("Set as &Default Chat Background"));
            ChkDefaultOptions->setText(QStringLiteral("Set as &Default Chat Options"));
        }
        // Looks in the window's section, then in the default section, then takes def. If "Logging"
        // is missing for the window but true in DEF_CHAN, the box is ticked.
        auto read = [&](const char* key, bool def) {
            return profile.ReadBool(windowSection_, key, profile.ReadBool(defaultSection_, key, def));
        };
        ChkUseBackground->setChecked(read("UseBackground", false));
        EdtBackground->setText(
            Q(profile.ReadString(windowSection_, "Background", profile.ReadString(defaultSection_, "Background", ""))));
        const int type = profile.ReadInteger(windowSection_, "BGType", profile.ReadInteger(defaultSection_, "BGType", 0));
        // A stored number outside 0 to 3 selects the first style, which also keeps the array index
        // in range: 7 becomes 0.
        RbBGType[type >= 0 && type < 4 ? type : 0]->setChecked(true);
        ChkDeNoise->setChecked(read("DeNoise", false));
        ChkLogging->setChecked(read("Logging", false));
        ChkStripCodes->setChecked(read("StripCodes", true));
        const bool right = read("NLRight", true);
        RbRight->setChecked(right);
        RbLeft->setChecked(!right);
    } else {
        // The status window has one set of options and no separate defaults. Hiding the default
        // boxes matters beyond looks: SaveDisplayOptions takes a hidden box as an order to write
        // the default section.
        GrpNickList->hide();
        ChkDefaultBackground->hide();
        ChkDeNoise->hide();
        ChkDefaultOptions->hide();
        ChkUseBackground->setChecked(profile.ReadKey(kStatusUseBackground));
        ChkStripCodes->setChecked(profile.ReadKey(kStatusStripCodes));
        ChkLogging->setChecked(profile.ReadKey(kStatusLogging));
        EdtBackground->setText(Q(profile.ReadKey(kStatusBackground)));
        const int type = profile.ReadKey(kStatusBGType);
        RbBGType[type >= 0 && type < 4 ? type : 0]->setChecked(true);
    }
    UpdateBackgroundControls();
}

// Makes the file name, the browse button and the four styles follow the check box. Their values
// are kept while disabled and are still saved.
void TFrmWinOptions::UpdateBackgroundControls()
{
    const bool on = ChkUseBackground->isChecked();
    EdtBackground->setEnabled(on);
    BtnBrowse->setEnabled(on);
    for (QRadioButton* r : RbBGType)
        r->setEnabled(on);
}

void TFrmWinOptions::SaveDisplayOptions()
{
    TUserProfile* p = Profile();
    if (!p)
        return;
    // Stays 0, the first style, if no button is checked.
    int type = 0;
    for (int i = 0; i < 4; ++i)
        if (RbBGType[i]->isChecked())
            type = i;
    const std::string background = rtl::FromQString(EdtBackground->text());
    // A window always gets its own values, even if they equal the defaults, so later changes to
    // the default section no longer affect it.
    if (hasWindow_) {
        p->WriteBool(windowSection_, "UseBackground", ChkUseBackground->isChecked());
        p->WriteString(windowSection_, "Background", background);
        p->WriteInteger(windowSection_, "BGType", type);
        p->WriteBool(windowSection_, "DeNoise", ChkDeNoise->isChecked());
        p->WriteBool(windowSection_, "Logging", ChkLogging->isChecked());
        p->WriteBool(windowSection_, "StripCodes", ChkStripCodes->isChecked());
        p->WriteBool(windowSection_, "NLRight", RbRight->isChecked());
    }
    // For the status window the box is hidden, and its default section is the one place its
    // options go. isHidden reports an explicit hide; isVisible would also be false while another
    // tab is in front.
    if (ChkDefaultOptions->isChecked() || ChkDefaultOptions->isHidden()) {
        // The box is hidden for windows other than channels, and no noise setting is then written
        // to their defaults.
        if (!ChkDeNoise->isHidden())
            p->WriteBool(defaultSection_, "DeNoise", ChkDeNoise->isChecked());
        p->WriteBool(defaultSection_, "Logging", ChkLogging->isChecked());
        p->WriteBool(defaultSection_, "StripCodes", ChkStripCodes->isChecked());
    }
    // Here only the tick counts. Where the nickname group is hidden the box stays clear, so no
    // list position enters the defaults.
    if (ChkDefaultPosition->isChecked())
        p->WriteBool(defaultSection_, "NLRight", RbRight->isChecked());
    if (ChkDefaultBackground->isChecked() || ChkDefaultBackground->isHidden()) {
        p->WriteBool(defaultSection_, "UseBackground", ChkUseBackground->isChecked());
        p->WriteString(defaultSection_, "Background", background);
        p->WriteInteger(defaultSection_, "BGType", type);
    }
}

// Compares the controls with the channel and returns the lines that bring it into agreement,
// without sending them. With modes "+nt", ticking Moderated, clearing Ops Only Topic and entering
// a limit of 50 gives "MODE #c +ml-t 50".
std::vector<std::string> TFrmWinOptions::ChannelChangeLines() const
{
    std::vector<std::string> lines;
    if (!IsChannelDialog())
        return lines;
    TServer* s = Session();
    // The live channel is preferred, so a mode that others changed while the dialog was open is
    // compared in its present state.
    const TChannel* c = s ? s->Channels->FindChannel(channel_) : nullptr;
    const std::string modes = FirstToken(c ? c->Modes : modes_);
    const std::string key = c ? c->Key : key_;
    const int32_t limit = c ? c->Limit : limit_;
    const std::string topic = c ? c->Topic : topic_;
    const auto has = [&](char letter) { return HasLetter(modes, letter); };

    std::string removed;
    // Letter l has no entry in ModeBoxes, so box keeps its initial value ChkLimit for it. Letter k
    // is left out because its removal needs the key and gets its own line below.
    for (char letter : std::string("mstnplia")) {
        const QCheckBox* box = ChkLimit;
        for (const TModeBox& m : ModeBoxes)
            if (m.Letter == letter)
                box = this->*m.Box;
        if (has(letter) && !box->isChecked())
            removed += letter;
    }
    std::string added;
    for (const TModeBox& m : ModeBoxes)
        if (!has(m.Letter) && (this->*m.Box)->isChecked())
            added += m.Letter;
    const std::string limitText = rtl::FromQString(EdtLimit->text());
    const int64_t newLimit = WholeNumber(limitText);
    // An empty, non-numeric or unchanged limit adds nothing. A new number is sent as +l even if a
    // limit is already set, so changing 50 to 60 needs no removal first.
    const bool limitAdded = ChkLimit->isChecked() && limitText != rtl::IntToStr(limit) && newLimit >= 0;
    if (limitAdded)
        added += 'l';
    const std::string keyText = rtl::FromQString(EdtKey->text());
    const bool keyAdded = ChkKey->isChecked() && keyText != key;
    if (keyAdded)
        added += 'k';
    // Removing a key takes the old key as parameter, so it goes on a line of its own, ahead of the
    // other changes.
    if (!key.empty() && !ChkKey->isChecked())
        lines.push_back("MODE " + channel_ + " -k :" + key);
    std::string change;
    if (!added.empty())
        change += "+" + added;
    if (!removed.empty())
        change += "-" + removed;
    // Parameters must follow the order of their letters. l was appended before k, so the limit
    // precedes the key, as in "+lk 50 :abc". The key comes last because the colon marks the final
    // parameter.
    if (limitAdded)
        change += " " + limitText;
    if (keyAdded)
        change += " :" + keyText;
    if (!change.empty())
        lines.push_back("MODE " + channel_ + " " + change);
    const std::string newTopic = rtl::FromQString(CmbTopic->currentText());
    // An emptied field differs from an existing topic too, and the line then ends in a bare colon,
    // which clears the topic.
    if (newTopic != topic)
        lines.push_back("TOPIC " + channel_ + " :" + newTopic);
    return lines;
}

std::vector<std::string> TFrmWinOptions::BanRemovalLines() const
{
    std::vector<std::string> lines;
    // The operator test is essential: rows filled without operator status have no tick, would read
    // as unchecked, and would all be listed for removal.
    if (!IsChannelDialog() || !operator_)
        return lines;
    std::string letters, masks;
    auto flush = [&] {
        lines.push_back("MODE " + channel_ + " -" + letters + " " + masks);
        letters.clear();
        masks.clear();
    };
    for (int i = 0; i < BanList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = BanList->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            continue;
        letters += 'b';
        masks += rtl::FromQString(row->text(0)) + " ";
        // Puts at most four masks in a line, since servers limit the parameter modes in one
        // command. Five cleared rows give one line with -bbbb and one with -b.
        if (letters.size() == 4)
            flush();
    }
    // Sends off the last, incomplete group; with nothing pending there must be no empty MODE line.
    if (!letters.empty())
        flush();
    return lines;
}

void TFrmWinOptions::SendChannelChanges()
{
    TServer* s = Session();
    if (!s || !IsChannelDialog())
        return;
    // The whole list is built before the first line is sent, so the lines all derive from the same
    // state of the channel.
    for (const std::string& line : ChannelChangeLines())
        s->SendLine(line);
    SendBanRemovals();
}

void TFrmWinOptions::SendBanRemovals()
{
    // Does nothing if the session is gone. Before the ban list has arrived there are no rows, and
    // so no removals either.
    if (TServer* s = Session())
        for (const std::string& line : BanRemovalLines())
            s->SendLine(line);
}

// True only until the list has ended, so a second dialog on the same channel gets the next list.
// The handle is compared as well, since two sessions can have channels of the same name.
bool TFrmWinOptions::WaitsForBans(TServer* Server, const std::string& Channel) const
{
    return IsChannelDialog() && !banListDone_ && Server && Server->Handle() == serverHandle_ &&
           rtl::SameText(Channel, channel_);
}

void TFrmWinOptions::BanListReceived()
{
    // Set first, so the dialog stops claiming replies and its destructor leaves no dropped record.
    banListDone_ = true;
    if (!BanLines.empty()) {
        try {
            FillBanList();
        } catch (const std::exception&) {
            // A row that cannot be shown is left out.
        }
        BanStack->setCurrentWidget(BanList);
        return;
    }
    // With no bans the waiting page stays in front and only its text changes.
    BanAnimation->hide();
    LblBanWait->setText(QStringLiteral("There are no bans to show."));
}

// Turns the collected lines into rows: word 1 is the mask, word 2 who set it, word 3 the time in
// Unix seconds.
void TFrmWinOptions::FillBanList()
{
    for (const std::string& line : BanLines) {
        std::string setter = WordOf(line, 2);
        const size_t bang = setter.find('!');
        // Makes the setter easier to read: "ann!a@host" becomes "ann (a@host)". A setter without
        // an exclamation mark is shown as it is.
        if (bang != std::string::npos)
            setter = setter.substr(0, bang) + " (" + setter.substr(bang + 1) + ")";
        int64_t seconds = -1;
        const std::string time = WordOf(line, 3);
        // A time that is missing, not all digits or too large to convert is shown as "Unknown".
        const bool dated = !time.empty() && time.find_first_not_of("0123456789") == std::string::npos &&
                           rtl::TryStrToInt64(time, seconds);
        auto* row = new QTreeWidgetItem(BanList, {Q(WordOf(line, 1)), Q(dated ? DateText(seconds, false) : "Unknown"), Q(setter)});
        if (operator_) {
            // The click on the row toggles the tick (the box itself takes no
            // click of its own, or one click would toggle it twice).
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
            // Bans start ticked, meaning kept; clearing the tick marks one for removal on OK.
            row->setCheckState(0, Qt::Checked);
        }
    }
    // The rows now hold all that is needed, so the raw lines are released.
    BanLines.clear();
    BanList->resizeColumnToContents(0);
    BanList->resizeColumnToContents(1);
}

void TFrmWinOptions::OkClicked()
{
    // Saved before ApplySettings below, so that the form can pick up the new values from the
    // profile.
    SaveDisplayOptions();
    SendChannelChanges();
    if (form_) {
        form_->SetDocked(ChkDocked->isChecked());
        form_->ApplySettings();
    }
    accept();
}

// ---- creators and the ban-list routing ---------------------------------------------------

void ShowChannelProperties(TServer* Server, const std::string& Channel)
{
    // Without a server or a known channel no dialog appears.
    TChannel* c = Server && Server->Channels ? Server->Channels->FindChannel(Channel) : nullptr;
    if (!c)
        return;
    // The channel may have no window. The form is then null, the docking box is hidden and
    // OkClicked leaves out the form's part.
    TFtmIRC* form = c->Window ? c->Window->Form.data() : nullptr;
    auto* dialog = new TFrmWinOptions(Server, c, form, "DEF_CHAN");
    dialog->LoadDisplayOptions();
    dialog->open();
}

void ShowWindowOptions(TFtmIRC* Form)
{
    if (!Form)
        return;
    TServer* s = Form->Server();
    // Channel windows go through ShowChannelProperties, which finds the channel by name and so
    // gives the dialog its two extra pages.
    if (qobject_cast<TFrmChannel*>(Form)) {
        ShowChannelProperties(s, Form->Name);
        return;
    }
    // Picks the section for shared defaults: a form without a window is the status window, a DCC
    // chat has its own section, and the remaining kinds share DEF_QUERY.
    const char* defaults = !Form->Window                         ? "STATUS"
                           : qobject_cast<TFrmDCCChat*>(Form) ? "DEF_CHAT"
                                                              : "DEF_QUERY";
    auto* dialog = new TFrmWinOptions(s, nullptr, Form, defaults);
    dialog->LoadDisplayOptions();
    dialog->open();
}

// Returns a separate list, so callers can loop over it even if g_dialogs changes meanwhile. The
// pointers are plain ones and must not be kept after control returns to the event loop, where a
// dialog may be deleted.
std::vector<TFrmWinOptions*> OpenWinOptions()
{
    std::vector<TFrmWinOptions*> r;
    for (const auto& d : g_dialogs)
        if (d)
            r.push_back(d.data());
    return r;
}

// Returns true if the line belongs to a list requested by a dialog, open or closed, and false if
// the caller has to deal with it.
bool BanListEntry(TServer* Server, const std::string& Channel, const std::string& Line)
{
    for (TFrmWinOptions* d : OpenWinOptions())
        if (d->WaitsForBans(Server, Channel)) {
            // Lines beyond the limit are discarded but still count as handled.
            if (d->BanLines.size() < MaxBanLines)
                d->BanLines.push_back(Line);
            return true;
        }
    // The dialog that asked has closed: the line is claimed and discarded, and the record stays
    // until the end of the list arrives.
    return Server && std::any_of(g_dropped.begin(), g_dropped.end(), [&](const TDroppedBanList& b) {
               return b.Handle == Server->Handle() && rtl::SameText(b.Channel, Channel);
           });
}

// Follows the same order as BanListEntry: a waiting dialog first, then the dropped records. False
// means that neither was expecting this end.
bool BanListEnded(TServer* Server, const std::string& Channel)
{
    for (TFrmWinOptions* d : OpenWinOptions())
        if (d->WaitsForBans(Server, Channel)) {
            d->BanListReceived();
            return true;
        }
    if (!Server)
        return false;
    const auto it = std::find_if(g_dropped.begin(), g_dropped.end(), [&](const TDroppedBanList& b) {
        return b.Handle == Server->Handle() && rtl::SameText(b.Channel, Channel);
    });
    if (it == g_dropped.end())
        return false;
    // Removes a single record, because each request brings its own end. Two dialogs closed early
    // on one channel leave two records, and the second is still needed for the second list.
    g_dropped.erase(it);
    return true;
}
