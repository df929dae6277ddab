#include "app/FrmKelvarnSource.h"
#include "ui/AppFont.h"
#include "ui/PaintPacer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/ScriptEditorLink.h"
#include "app/SessionState.h"
#include "core/ExtensionServices.h"
#include "core/FilterRules.h"
#include "core/IRCCommands.h"
#include "core/PendingModes.h"
#include "core/PostedMessages.h"
#include "core/mIRC.h"
#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FrmChanFolderSource.h"
#include "dialogs/FrmFingerSource.h"
#include "dialogs/FrmNewServerSource.h"
#include "dialogs/FrmProfileWizardSource.h"
#include "extension/ExtensionHosts.h"
#include "extension/PluginCommands.h"
#include "extension/PluginMethods.h"
#include "extension/kelvButtons.h"
#include "extension/kelvPluginEngine.h"
#include "extension/ScriptMenus.h"
#include "extension/ScriptUnit.h"
#include "platform/Colors.h"
#include "platform/Launcher.h"
#include "platform/SingleInstance.h"
#include "platform/Sound.h"
#include "rtl/Application.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "script/RAI2Errors.h"
#include "ui/ChatWindows.h"
#include "ui/FingerServer.h"
#include "ui/HighResImages.h"
#include "ui/IRCWindows.h"
#include "ui/KelvSwitchbar.h"
#include "ui/MainWindowLink.h"
#include "ui/MainWindowServices.h"
#include "ui/ServerControl.h"
#include "ui/SessionWidgets.h"
#include "ui/ShellRegistration.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/Output.h"
#include "utils/Version.h"
#include "vcl/ExtMsgDlg.h"
#include "vcl/Forms.h"

TFrmKelvarn* FrmKelvarn = nullptr;

namespace {
constexpr const char* PlacementSection = "Placement";
}
bool FirstRun = false;
bool FirstShowPending = true;

// ---- the main window as the chat windows see it ----------------------------------

class TMainLink : public TMainWindowLink {
public:
    explicit TMainLink(TFrmKelvarn* Form) : frm_(Form), previous_(SetMainWindowLink(this)) {}
    ~TMainLink() override { SetMainWindowLink(previous_); }

    QWidget* ActiveChild() const override { return frm_->ActiveChild(); }
    QWidget* LastChatWindow() const override { return frm_->LastChatWindow(); }
    void ChildActivated(QWidget* Child) override
    {
        // MDI children are followed through the area; a floating chat
        // window reports its own activation.
        if (Child && Child->isWindow())
            TMainWindowLink::ChildActivated(Child);
    }
    QMdiArea* MdiArea() const override { return frm_->MDIArea; }
    void AdoptForm(QWidget* Form) override { frm_->AdoptForm(Form); }
    bool StatusBarVisible() const override { return frm_->statusBar()->isVisible(); }
    void FormBroughtUp(QWidget* Form) override { frm_->BringUpForm(Form); }
    void LoadCommandHistory(const std::string& Host, const std::string& Name, rtl::TStringList& History) override
    {
        ::LoadCommandHistory(Host, Name, History);
    }
    void DoLastLines(const std::string& Host, const std::string& Name, TGConsole* Console) override
    {
        ::DoLastLines(Console, Host, Name);
    }
    std::string StatusPaneText() const override { return rtl::FromQString(frm_->Status->text()); }
    void SetStatusPaneText(const std::string& Text) override
    {
        TMainWindowLink::SetStatusPaneText(Text);
        frm_->Status->setText(rtl::ToQString(Text));
    }
    QMenu* ConsoleMenu(int Popup) const override { return frm_->ConsoleMenu(Popup); }
    QMenu* EdtMenu() const override { return frm_->EdtMenu; }
    void ShowHelpContents() override { CmdHelp(nullptr, {}); }
    bool RunShortScript(const std::string& Source) override
    {
        frm_->Scripts().RunShortScript(Source);
        return true;
    }
    void ShowOwnNick(const std::string& Nick) override
    {
        frm_->StatusNick->setText(rtl::ToQString(Nick));
        frm_->StatusNick->setMinimumWidth(frm_->StatusNick->fontMetrics().horizontalAdvance(frm_->StatusNick->text()) + 48);
    }
    void ChildClosed() override { rtl::Application.PostMessage(frm_, UM_CHILDCLOSED); }
    bool ShowOptions(int Page) override
    {
        frm_->ShowOptions(Page);
        return true;
    }
    void SetConnectionPane(const std::string& Text, TConnectionPicture Picture) override
    {
        TMainWindowLink::SetConnectionPane(Text, Picture);
        frm_->SetStatusPane(Text, ConnectionPicture() == TConnectionPicture::Connected);
        // The event may be another session's: the dot is the active one's
        // once the session's state has settled.
        QTimer::singleShot(0, frm_, [frm = frm_] { frm->ShowActiveConnection(); });
    }

private:
    TFrmKelvarn* frm_;
    TMainWindowLink* previous_;
    TFavouritesInstall favourites_;
};

// ---- the main window as the extension API and the dialogs see it -------------------

class TMainServices : public TMainWindowServices, public TExtensionHosts {
public:
    explicit TMainServices(TFrmKelvarn* Form) : frm_(Form)
    {
        SetMainWindowServices(this);
        SetExtensionHosts(this);
    }
    ~TMainServices() override
    {
        if (ExtensionHosts() == this)
            SetExtensionHosts(nullptr);
        if (MainWindowServices() == this)
            SetMainWindowServices(nullptr);
    }

    QWidget* Window() const override { return frm_; }
    QRect Geometry() const override { return frm_->geometry(); }
    QRect FrameGeometry() const override { return frm_->frameGeometry(); }
    QString Title() const override { return frm_->windowTitle(); }
    void SetTitle(const QString& Title) override { frm_->setWindowTitle(Title); }
    void SetIcon(const QIcon& Icon) override { frm_->setWindowIcon(Icon); }
    QFont Font() const override { return frm_->font(); }
    TFtmIRC* LastChatWindow() const override { return frm_->LastChatWindow(); }
    QWidget* ActiveChild() const override { return frm_->ActiveChild(); }
    void TileWindows() override
    {
        if (frm_->MDIArea)
            frm_->MDIArea->tileSubWindows();
    }
    void CascadeWindows() override
    {
        if (frm_->MDIArea)
            frm_->MDIArea->cascadeSubWindows();
    }
    uint64_t StartTick() const override { return frm_->StartTick; }
    const std::vector<std::string>& Params() const override { return frm_->Params(); }

    TKelvPluginEngine* PluginEngine() const override { return frm_->PluginEngine; }
    TkelvButtonList* ButtonList() const override { return frm_->ButtonList.get(); }

private:
    TFrmKelvarn* frm_;
};

// The sounds and flashing of the filter rules.
class TFilterEffects : public IFilterEffects {
public:
    explicit TFilterEffects(QWidget* Main) : main_(Main), previous_(SetFilterEffects(this)) {}
    ~TFilterEffects() override { SetFilterEffects(previous_); }
    void FlashWhenMinimised() override
    {
        if (main_ && (main_->isMinimized() || !main_->isVisible()))
            QApplication::alert(main_);
    }
    void PlayWaveFile(const std::string& FileName) override { platform::PlayWaveAsync(FileName); }
    void Beep() override { platform::SystemBeep(); }

private:
    QPointer<QWidget> main_;
    IFilterEffects* previous_;
};

namespace {

// Prints one "* " line in the active window. An exception raised while
// that line is printed is not printed again (it goes to stderr).
void MainExceptionHandler(std::exception_ptr e)
{
    static bool handling = false;
    std::string line;
    TLineType kind = ltInfo;
    try {
        std::rethrow_exception(e);
    } catch (const rtl::EAbort&) {
        return; // the silent end of a script (Halt, Abort)
    } catch (const ERAI2Error& error) {
        kind = ltError;
        line = (error.UnitName.empty() ? "* " : "* Script ") + error.Message;
        if (!error.UnitName.empty() && FrmKelvarn && FrmKelvarn->EditorLink())
            FrmKelvarn->EditorLink()->ReportScriptError(error);
    } catch (...) {
        line = "* " + rtl::ExceptionMessage(e);
    }
    if (handling || !FrmKelvarn || !FrmKelvarn->ActiveChild()) {
        std::fprintf(stderr, "%s\n", line.c_str());
        return;
    }
    handling = true;
    try {
        EchoActive(line, kind);
    } catch (...) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    handling = false;
}

} // namespace

namespace {

TUserProfile* Profile() { return CurrentProfile(); }

bool DisplayBool(const TKey<bool>& key) { return Profile()->ReadKey(key); }

// A maximised frame left the area: the frame that comes up next takes the
// maximised state, as the area's frames share it.
void PassOnMaximised(QMdiArea* area, QMdiSubWindow* gone)
{
    QMdiSubWindow* next = area->activeSubWindow();
    if (!next || next == gone) {
        next = nullptr;
        const QList<QMdiSubWindow*> order = area->subWindowList(QMdiArea::ActivationHistoryOrder);
        for (auto it = order.rbegin(); it != order.rend() && !next; ++it)
            if (*it != gone && (*it)->isVisible())
                next = *it;
        if (next)
            area->setActiveSubWindow(next);
    }
    if (next && !next->isMaximized())
        next->showMaximized();
}

// The glyph of the connection pane: a filled dot.
QPixmap StatusPicture(bool connected)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(connected ? QColor(0x20, 0xa0, 0x20) : QColor(0xc0, 0x20, 0x20));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 10, 10);
    return pixmap;
}

// A header over a tree: its caption and a close button.
QWidget* HeaderPanel(const char* name, const char* caption, QWidget* parent, QWidget* paneToHide)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(name));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 1, 1, 1);
    auto* label = new QLabel(QString::fromUtf8(caption), panel);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    row->addWidget(label, 1);
    auto* close = new QToolButton(panel);
    close->setObjectName(QString::fromLatin1(name) + QStringLiteral("Close"));
    close->setText(QStringLiteral("x"));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, paneToHide, &QWidget::hide);
    row->addWidget(close);
    return panel;
}

QTreeWidget* Tree(const char* name, QWidget* parent)
{
    auto* tree = new QTreeWidget(parent);
    tree->setObjectName(QString::fromLatin1(name));
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(false);
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return tree;
}

// A pane of the side panel: a header with a close button over a tree.
QWidget* TreePane(const char* name, const char* headerName, const char* caption, const char* treeName,
                  QWidget* parent, QWidget*& header, QTreeWidget*& tree)
{
    auto* pane = new QWidget(parent);
    pane->setObjectName(QString::fromLatin1(name));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header = HeaderPanel(headerName, caption, pane, pane);
    tree = Tree(treeName, pane);
    column->addWidget(header);
    column->addWidget(tree);
    return pane;
}

QLabel* Pane(const char* name, QWidget* parent)
{
    auto* pane = new QLabel(parent);
    pane->setObjectName(QString::fromLatin1(name));
    return pane;
}

std::string ExecutableFolderWithoutSlash()
{
    return rtl::FromQString(QCoreApplication::applicationDirPath());
}

} // namespace

// ---- creation ------------------------------------------------------------------

TFrmKelvarn::TFrmKelvarn(std::vector<std::string> Params, QWidget* parent)
    : QMainWindow(parent), params_(std::move(Params))
{
    FrmKelvarn = this;
    mainServices_ = std::make_unique<TMainServices>(this);
    setObjectName(QStringLiteral("TFrmKelvarn"));
    setWindowTitle(QStringLiteral("Kelvarn IRC Client"));
    vcl::SetClientMainWindow(this);
    rtl::Application.SetExceptionHandler(MainExceptionHandler);
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    BuildComponents();
    InstallTreeDrawing();
    link_ = std::make_unique<TMainLink>(this);
    link_->SetServerTree(IRCTree);
    link_->SetSwitchbar(Taskbar);
    link_->SetMenuImageList(HighResImgs.get());
    services_ = std::make_unique<TWindowServices>();
    previousMessageTarget_ = SetSessionMessageTarget(this);
    filterEffects_ = std::make_unique<TFilterEffects>(this);
    new TPaintPacer(this);
    SetFingerStarter([](TServer*, const std::string& Address) {
        TFrmFinger* form = ShowFingerWindow();
        if (!Address.empty())
            form->StartFinger(Address);
    });
    InitPluginMethods();
    PluginEngine = new TKelvPluginEngine(this);
    PluginEngine->SetHostTable(PluginHostTable);
    PluginCommandList = new TPluginCommandList;
    ButtonList = std::make_unique<TkelvButtonList>(kelvTools, PlugSep, HighResImgs.get());
    ButtonList->Lighten = false;
    PluginEngine->AboutMenu = Plugins1;
    PluginEngine->MenuHandler = TKelvPluginEngine::mhHide;
    PluginEngine->AboutMenuHandler = TKelvPluginEngine::mhHide;
    PluginEngine->RebuildMenus();
    scriptHost_ = std::make_unique<TScriptHost>();
    scriptHost_->ConfirmScriptLoad = [this] { return ConfirmScriptLoad(); };
    previousScriptHost_ = SetScriptHost(scriptHost_.get());
    editorLink_ = std::make_unique<TScriptEditorLink>(*scriptHost_);
    FormCreate();
}

TFrmKelvarn::~TFrmKelvarn()
{
    // The children go after this object is no longer a main window: none
    // of their signals may reach it then.
    MDIArea->disconnect(this);
    IRCTree->disconnect(this);
    NotifyTree->disconnect(this);
    Shutdown();
    if (ScriptHost() == scriptHost_.get())
        SetScriptHost(previousScriptHost_);
    editorLink_.reset();
    scriptHost_.reset();
    SetFingerStarter({});
    platform::SetOpenFailureHandler(nullptr);
    notifyTree_.reset();
    filterEffects_.reset();
    services_.reset();
    link_.reset();
    rtl::Application.SetExceptionHandler({});
    if (SessionMessageTarget() == this)
        SetSessionMessageTarget(previousMessageTarget_);
    mainServices_.reset();
    if (FrmKelvarn == this)
        FrmKelvarn = nullptr;
}

void TFrmKelvarn::BuildComponents()
{
    HighResImgs = MakeHighResImgs();
    auto* centre = new QWidget(this);
    auto* column = new QVBoxLayout(centre);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TopPnl = new QWidget(centre);
    TopPnl->setObjectName(QStringLiteral("TopPnl"));
    TopPnl->setFixedHeight(3);
    column->addWidget(TopPnl);

    MainSplit = new QSplitter(Qt::Horizontal, centre);
    MainSplit->setObjectName(QStringLiteral("MainSplit"));
    IRCPanel = new QWidget(MainSplit);
    IRCPanel->setObjectName(QStringLiteral("IRCPanel"));
    auto* panelLayout = new QVBoxLayout(IRCPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    NotifySplit = new QSplitter(Qt::Vertical, IRCPanel);
    NotifySplit->setObjectName(QStringLiteral("NotifySplit"));
    panelLayout->addWidget(NotifySplit);

    Panel1 = TreePane("Panel1", "Panel2", "IRC Servers", "IRCTree", NotifySplit, Panel2, IRCTree);
    // Its nodes are put in their places as they come (IRCWindows).
    IRCTree->setSortingEnabled(false);
    // Every row is one line of the tree's font: its layout measures none.
    IRCTree->setUniformRowHeights(true);
    PnlContacts = TreePane("PnlContacts", "Panel3", "Notify List", "NotifyTree", NotifySplit, Panel3, NotifyTree);
    NotifyTree->setSelectionBehavior(QAbstractItemView::SelectRows);
    NotifySplit->addWidget(Panel1);
    NotifySplit->addWidget(PnlContacts);
    NotifySplit->setStretchFactor(0, 64);
    NotifySplit->setStretchFactor(1, 36);

    MDIArea = new QMdiArea(MainSplit);
    MDIArea->setObjectName(QStringLiteral("MDIArea"));
    MDIArea->setBackground(platform::ColorToQColor(platform::clAppWorkSpace));
    MainSplit->addWidget(IRCPanel);
    MainSplit->addWidget(MDIArea);
    MainSplit->setStretchFactor(1, 1);
    MainSplit->setSizes({170, 600});
    auto* middle = new QHBoxLayout;
    middle->setObjectName(QStringLiteral("MiddleRow"));
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    middle->addWidget(MainSplit, 1);
    column->addLayout(middle, 1);

    Taskbar = new TKelvSwitchbar(centre);
    Taskbar->setObjectName(QStringLiteral("Taskbar"));
    Taskbar->SetImages(ImageListPixmaps(HighResImgs.get()));
    column->addWidget(Taskbar);
    setCentralWidget(centre);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("RzStatusBar1"));
    StatusGlyph = Pane("StatusGlyph", bar);
    Status = Pane("Status", bar);
    StatusNick = Pane("StatusNick", bar);
    StatusNick->setAlignment(Qt::AlignCenter);
    StatusNick->setMinimumWidth(90);
    RzStatusPane1 = Pane("RzStatusPane1", bar);
    RzStatusPane1->setFixedWidth(24);
    DatePanel = Pane("DatePanel", bar);
    Status->setMouseTracking(true);
    Status->installEventFilter(this);
    StatusNick->installEventFilter(this);
    bar->addWidget(StatusGlyph);
    bar->addWidget(Status, 1);
    bar->addPermanentWidget(StatusNick);
    bar->addPermanentWidget(RzStatusPane1);
    bar->addPermanentWidget(DatePanel);
    SetStatusPane("", false);

    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setToolTip(QStringLiteral("Kelvarn IRC Client"));
    TrayIcon->setIcon(QIcon(StatusPicture(true)));
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::DoubleClick || why == QSystemTrayIcon::Trigger)
            rtl::Application.Guard([&] { TrayIconDblClick(); });
    });

    FingerServer = std::make_unique<TFingerServer>();

    UTCTimer = new QTimer(this);
    UTCTimer->setInterval(1000);
    connect(UTCTimer, &QTimer::timeout, this, [this] { rtl::Application.Guard([&] { UpdateClock(); }); });
    LogTimer = new QTimer(this);
    LogTimer->setInterval(60000);
    connect(LogTimer, &QTimer::timeout, this, [] {
        for (TFtmIRC* form : AllChatWindows())
            rtl::Application.Guard([&] { form->UpdateLogFile(); });
    });
    LogTimer->start();

    connect(IRCTree, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { rtl::Application.Guard([&] { TreeClicked(item); }); });
    connect(MDIArea, &QMdiArea::subWindowActivated, this,
            [this] { rtl::Application.Guard([&] { ActiveFormChanged(); }); });

    BuildMenus();
    // What the desktop could not open (no browser, say) is told, not lost.
    platform::SetOpenFailureHandler([](const std::string& Target, const std::string& Reason) {
        rtl::Application.Guard([&] { EchoActive("* Could not open " + Target + ": " + Reason, ltError); });
    });
    TrayIcon->setContextMenu(MnuTrayicon);
    // The header close buttons toggle their pane like the View items.
    for (const auto& pane : {std::pair{"Panel2Close", &TFrmKelvarn::ToggleServerPane},
                             std::pair{"Panel3Close", &TFrmKelvarn::ToggleNotifyPane}}) {
        const auto toggle = pane.second;
        if (auto* close = findChild<QToolButton*>(QString::fromLatin1(pane.first))) {
            close->disconnect();
            close->setToolTip(QStringLiteral("Close"));
            connect(close, &QToolButton::clicked, this, [this, toggle] { rtl::Application.Guard([&] { (this->*toggle)(); }); });
        }
    }
    Taskbar->OnButtonClick = [this](TKelvSwitchbar*, PSwitchButton b, int direction, Qt::KeyboardModifiers shift) {
        TaskbarButtonClick(b, direction, shift);
    };
    Taskbar->OnButtonRightClick = [this](TKelvSwitchbar*, PSwitchButton b) { TaskbarButtonRightClick(b); };
    Taskbar->OnMouseHover = [this](TKelvSwitchbar*, PSwitchButton b) { TaskbarMouseHover(b); };
}

void TFrmKelvarn::FormCreate()
{
    if (HasSwitch("uninstall", params_)) {
        TUninstallPlan plan;
        const bool removed = RunUninstall(
            DesktopShellPlaces(params_),
            [this](const std::string& question) {
                return QMessageBox::question(this, QStringLiteral("Uninstall Kelvarn"), rtl::ToQString(question),
                                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
            },
            plan);
        endRequested_ = true;
        exitCode_ = 0;
        if (!plan.Refusal.empty()) {
            QMessageBox::warning(this, QStringLiteral("Uninstall Kelvarn"), rtl::ToQString(plan.Refusal));
            exitCode_ = 1;
        } else if (removed) {
            QMessageBox::information(nullptr, QStringLiteral("Uninstall Complete"),
                                     QStringLiteral("Uninstall of Kelvarn has been completed"));
            DeleteSelfAndExit(plan.InstallFolder);
        }
        return;
    }
    QElapsedTimer clock;
    clock.start();
    StartTick = uint64_t(clock.msecsSinceReference()); // the monotonic clock
    FirstShowPending = true;
    InitDataFolders(params_);
    RegisterProfileDefaultProviders();

    std::string firstRun;
    ReadGlobalIni("startup", "firstrun", "1", firstRun);
    FirstRun = firstRun == "1";
    if (FirstRun) {
        // Another client's settings, else the wizard, make the first profile.
        bool imported = false;
        try {
            imported = ImportMircSettings();
        } catch (...) {
        }
        try {
            if (!imported)
                RunProfileWizard();
        } catch (...) {
        }
        WriteGlobalIni("startup", "firstrun", "0");
    }

    RegistryWriteString(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn", "Path", ExecutableFolderWithoutSlash());
    RegisterAssociations(params_, DesktopShellPlaces(params_));

    LoadStartupProfile();

    if (DisplayBool(kSingleton)) {
        SingleInst = std::make_unique<platform::TSingleInstance>(BaseFolder);
        if (SingleInst->Check(params_)) {
            endRequested_ = true;
            exitCode_ = 0;
            return;
        }
        SingleInst->OnCommandLine = [this](const std::vector<std::string>&) {
            rtl::Application.Guard([&] { RestoreFromOtherCopy(); });
        };
    }
    if (DisplayBool(kAlwaysOnTop))
        setWindowFlag(Qt::WindowStaysOnTopHint, true);

    const TProfileFolders folders = ProfileFoldersOf(*Profile());
    InitDataFolders(params_, &folders);
    CreateServerList();
    ApplyAppFont();
    RestorePlacement();

    const std::string icon = Profile()->ReadKey(kICOFile);
    if (!icon.empty() && rtl::FileExists(icon))
        TrayIcon->setIcon(QIcon(rtl::ToQString(icon)));
    if (Profile()->AlwaysInTray())
        TrayIcon->show();
    if (!DisplayBool(kSListLeft)) {
        MainSplit->insertWidget(1, IRCPanel); // the side panel on the right
        MainSplit->setStretchFactor(0, 1);
        MainSplit->setStretchFactor(1, 0);
    }
    // Starting in the tray needs a tray to come back from.
    if (Profile()->StartMinToTray() && QSystemTrayIcon::isSystemTrayAvailable()) {
        TrayIcon->show();
        showMainForm_ = false;
    }

    const bool servers = DisplayBool(kServers);
    const bool notify = DisplayBool(kNotify);
    IRCPanel->setVisible(servers || notify);
    Panel1->setVisible(servers);
    PnlContacts->setVisible(notify);
    statusBar()->setVisible(DisplayBool(kStatusbar));
    Taskbar->setVisible(DisplayBool(kTaskBar));
    ApplyTaskbarSettings();
    ApplyFlatStyle(DisplayBool(kFlat));

    kelvTools->setVisible(DisplayBool(kDisplayToolbar));
    addToolBar(DisplayBool(kToolBarTop) ? Qt::TopToolBarArea : Qt::BottomToolBarArea, kelvTools);
    BanListRequested = false;
    QRandomGenerator::global()->generate(); // seeded by the system
    ApplyFingerServerSetting();
}

void TFrmKelvarn::ApplyFingerServerSetting()
{
    if (!Profile() || !Profile()->ReadKey(kFingerServer)) {
        FingerServer->Deactivate();
        return;
    }
    // The reply file is read from the profile here and handed over as a copy.
    const std::string file = FingerReplyFileOf(Profile()->ReadKey(kFingerFile));
    if (!FingerServer->Activate(file, FingerServerPort)) {
        const std::string line = "* Finger server not started on port " + rtl::IntToStr(FingerServerPort) + ": " +
                                 FingerServer->ErrorText();
        // Shown once the windows are up.
        QTimer::singleShot(0, this, [line] { EchoActive(line, ltError); });
    }
}

// ---- first showing ---------------------------------------------------------------

void TFrmKelvarn::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (FirstShowPending && !endRequested_)
        rtl::Application.Guard([&] { FormShow(); });
}

void TFrmKelvarn::FormShow()
{
    FirstShowPending = false;
    if (HasSwitch("ircfile", params_) || HasSwitch("url", params_))
        OpenFromCommandLine();
    else if (StateInfoOn(Profile(), true))
        RestoreSession();
    else
        SetCurrentServer(NewServerWindow(Profile()));

    if (DisplayBool(kUTCClock)) {
        UpdateClock();
        UTCTimer->start();
    }

    if (Profile()->UseScript()) {
        if (FirstRun && rtl::FileExists(ScriptsFolder + "kelvarn.ops")) {
            Profile()->WriteKey(kScriptFile, ScriptsFolder + "kelvarn.ops");
            Profile()->ReopenIniFile();
            std::string name;
            ReadGlobalIni("Defaults", "Profile", "", name);
            if (name.empty())
                WriteGlobalIni("Defaults", "Profile", "Default");
        }
        if (!Profile()->ScriptFile().empty())
            LoadScript(Profile()->ScriptFile(), false, false);
    }
    PluginEngine->LoadStartupPlugins(Profile(), PluginsFolder);

    const int split = Profile()->ReadKey(kSplitPerc);
    if (split >= 0 && split <= 100 && DisplayBool(kServers) && DisplayBool(kNotify)) {
        const int total = std::max(NotifySplit->height(), 100);
        NotifySplit->setSizes({total * split / 100, total - total * split / 100});
    }
    rtl::Application.PostMessage(this, UM_STARTUP);
}

void TFrmKelvarn::OpenFromCommandLine()
{
    if (HasSwitch("ircfile", params_)) {
        std::string file;
        GetSwitchValue("ircfile", file, params_);
        if (file.empty() || !rtl::FileExists(file))
            return;
        rtl::TIniFile ini(file);
        const std::string host = ini.ReadString("Connection", "Server", Profile()->Server());
        std::string port = ini.ReadString("Connection", "Port", rtl::IntToStr(Profile()->Port()));
        int32_t value = 0;
        if (!ParsePort(port, value))
            port = rtl::IntToStr(Profile()->Port());
        // The file's password serves this session only; the profile keeps its own.
        const std::string pass = ini.ReadString("Connection", "Pass", "");
        SetCurrentServer(NewServerWindowAt(host, port, pass, false));
        return;
    }
    std::string url;
    GetSwitchValue("url", url, params_);
    if (url.empty())
        return;
    const TIrcAddress address = ParseIrcAddress(url);
    if (address.Host.empty())
        return;
    TServer* server = NewServerWindowAt(address.Host, rtl::IntToStr(address.Port), address.Password, false);
    if (server && !address.Channel.empty())
        server->JoinOnLogon.Add(address.Channel);
    SetCurrentServer(server);
}

bool TFrmKelvarn::event(QEvent* event)
{
    if (event->type() == rtl::TMessageEvent::EventType()) {
        auto* message = static_cast<rtl::TMessageEvent*>(event);
        rtl::Application.Guard([&] { HandleMessage(*message); });
        return true;
    }
    return QMainWindow::event(event);
}

void TFrmKelvarn::HandleStartup()
{
    rtl::Application.ProcessMessages();
    TServer* server = CurrentServer();
    if (Profile() && Profile()->AutoConnect() && server) {
        EchoStatus(server, FormatMessageText(SConnectingTo, {server->Host, rtl::IntToStr(server->Port)}),
                   ltServer);
        rtl::Application.ProcessMessages();
        if ((server = CurrentServer()))
            server->Connect();
    }
    FireScriptEvent("OnStartup", {std::monostate{}});
    rtl::Application.ProcessMessages();
}

// ---- windows ---------------------------------------------------------------------

QWidget* TFrmKelvarn::ActiveChild() const
{
    QWidget* active = QApplication::activeWindow();
    if (active && active != this) {
        if (qobject_cast<TFtmIRC*>(active) || dynamic_cast<IDccFileForm*>(active))
            return active;
    }
    if (QMdiSubWindow* sub = MDIArea ? MDIArea->currentSubWindow() : nullptr) {
        QWidget* w = sub->widget();
        if (qobject_cast<TFtmIRC*>(w) || dynamic_cast<IDccFileForm*>(w))
            return w;
    }
    return nullptr;
}

void TFrmKelvarn::AdoptForm(QWidget* Form)
{
    QMdiSubWindow* sub = link_ ? link_->AddToArea(Form) : nullptr;
    if (!sub)
        return;
    sub->setWindowIcon(QIcon(StatusPicture(true)));
    Form->installEventFilter(this);
}

void TFrmKelvarn::BringUpForm(QWidget* Form)
{
    if (!Form)
        return;
    auto* sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    if (!sub) {
        Form->raise();
        Form->activateWindow();
        return;
    }
    if (!sub->isVisible())
        sub->show();
    if (sub->isMinimized())
        sub->showNormal();
    MDIArea->setActiveSubWindow(sub);
}

bool TFrmKelvarn::eventFilter(QObject* watched, QEvent* event)
{
    if (StatusEvent(watched, event))
        return true;
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        auto* form = qobject_cast<QWidget*>(watched);
        if (auto* sub = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr) {
            if (event->type() == QEvent::ShowToParent) {
                if (!sub->isVisible())
                    sub->show();
                MDIArea->setActiveSubWindow(sub);
            } else if (sub->isVisible()) {
                const bool maximized = sub->isMaximized();
                sub->hide();
                if (maximized)
                    PassOnMaximised(MDIArea, sub);
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

TFtmIRC* TFrmKelvarn::LastChatWindow() const { return lastChatWindow_; }

void TFrmKelvarn::TreeClicked(QTreeWidgetItem* Item)
{
    if (!Item || !AllServers)
        return;
    // The node's data is looked up among the live sessions and windows.
    for (int i = 0; i < AllServers->Count(); ++i) {
        TServer* server = AllServers->GetServer(i);
        if (TreeNodeOf(server) == Item) {
            BringUpStatusWindow(server);
            return;
        }
        if (!server->Windows)
            continue;
        for (int j = 0; j < server->Windows->Count(); ++j) {
            TWindow* w = server->Windows->GetWindow(j);
            if (w->Node == Item) {
                w->Show();
                return;
            }
        }
    }
    // A group node: the plug-ins hear of it once pending messages ran.
    void* data = Item->data(0, NodeDataRole).value<void*>();
    rtl::Application.ProcessMessages();
    CallConverse(CV_TREECLICK, data);
}

void TFrmKelvarn::SetStatusPane(const std::string& Text, bool Connected)
{
    Status->setText(rtl::ToQString(Text));
    StatusGlyph->setPixmap(StatusPicture(Connected));
    glyphConnected_ = Connected;
}

void TFrmKelvarn::ShowActiveConnection()
{
    TServer* active = shutDown_ ? nullptr : FindActiveServer();
    if (!active || active->IsLoggedOn() == glyphConnected_)
        return;
    glyphConnected_ = active->IsLoggedOn();
    StatusGlyph->setPixmap(StatusPicture(glyphConnected_));
}

void TFrmKelvarn::RestoreFromOtherCopy()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TFrmKelvarn::Server1Click() { RunNewServerDialog(this); }

void TFrmKelvarn::UpdateClock()
{
    TUserProfile* profile = Profile();
    if (!profile)
        return;
    switch (profile->ReadKey(kUseUTC)) {
    case 0:
        DatePanel->setText(rtl::ToQString(rtl::FormatDateTime(profile->ReadKey(kTimeFormat), rtl::Now()) +
                                          " (" + GetTimeZoneAbbrev() + ")"));
        DatePanel->setToolTip(rtl::ToQString(GetTimeZoneName()));
        break;
    case 1:
        DatePanel->setText(rtl::ToQString(
            rtl::FormatDateTime(profile->ReadKey(kUTCDateFormat), GetUTCNow()) + " (UTC)"));
        DatePanel->setToolTip(QStringLiteral("Coordinated Universal Time"));
        break;
    case 2:
        DatePanel->setText(rtl::ToQString(
            FormatInternetTime(std::clamp(profile->ReadKey(kSwatchDec), 0, 9), GetUTCNow())));
        DatePanel->setToolTip(QStringLiteral("Swatch Internet Beats"));
        break;
    default: break;
    }
}

// ---- shutdown ----------------------------------------------------------------------

void TFrmKelvarn::closeEvent(QCloseEvent* event)
{
    // A script that runs (and pumps) ends at its next statement.
    rtl::Application.Guard([&] { scriptHost_->StopScripts(); });
    if (!shutDown_) {
        // Close query, then close: the splitter and the session state are
        // written while every session and window still lives.
        rtl::Application.Guard([&] { editorLink_->ClientClosing(); });
        rtl::Application.Guard([&] { FormCloseQuery(); });
        rtl::Application.Guard([&] { SaveSessionState(MDIArea); });
    }
    Shutdown();
    event->accept();
    QCoreApplication::quit();
}

void TFrmKelvarn::FormCloseQuery()
{
    TUserProfile* profile = Profile();
    if (!profile || !profile->Ini())
        return;
    rtl::TIniBatch batch(*profile->Ini()); // one write for all of them
    SavePlacement();
    if (!Panel1->isVisible() || !PnlContacts->isVisible())
        return;
    const QList<int> sizes = NotifySplit->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0)
        profile->WriteKey(kSplitPerc, sizes.value(0) * 100 / total);
}

// The main window's place in the profile's [Placement]: its normal
// rectangle and whether it was maximised.
void TFrmKelvarn::SavePlacement()
{
    TUserProfile* profile = Profile();
    const QRect r = normalGeometry().isValid() ? normalGeometry() : geometry();
    profile->WriteInteger(PlacementSection, "Left", r.x());
    profile->WriteInteger(PlacementSection, "Top", r.y());
    profile->WriteInteger(PlacementSection, "Width", r.width());
    profile->WriteInteger(PlacementSection, "Height", r.height());
    profile->WriteInteger(PlacementSection, "Maximized", isMaximized() ? 1 : 0);
}

void TFrmKelvarn::RestorePlacement()
{
    TUserProfile* profile = Profile();
    const int w = profile->ReadInteger(PlacementSection, "Width", 0);
    const int h = profile->ReadInteger(PlacementSection, "Height", 0);
    if (w < 200 || h < 150)
        return; // never placed, or nothing a user could use
    QRect r(profile->ReadInteger(PlacementSection, "Left", 0), profile->ReadInteger(PlacementSection, "Top", 0),
            w, h);
    // A place on a screen that is gone comes back on the primary one.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        bool visible = false;
        for (const QScreen* s : QGuiApplication::screens())
            visible = visible || s->availableGeometry().intersects(r);
        if (!visible)
            r.moveTopLeft(screen->availableGeometry().topLeft());
    }
    setGeometry(r);
    if (profile->ReadInteger(PlacementSection, "Maximized", 0) != 0)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFrmKelvarn::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    UTCTimer->stop();
    LogTimer->stop();
    FingerServer->Deactivate();
    ClearPluginMethods();
    rtl::Application.Guard([this] { PluginEngine->FreePlugins(); });
    delete PluginCommandList;
    PluginCommandList = nullptr;
    ButtonList.reset();
    // Each session sends its QUIT while it goes.
    rtl::Application.Guard([] { FreeServerList(); });
    FreeCurrentProfile();
}

// ---- scripts --------------------------------------------------------------------------

const std::string& TFrmKelvarn::ScriptFile() const { return scriptHost_->ScriptFile(); }

bool TFrmKelvarn::ConfirmScriptLoad()
{
    TUserProfile* profile = Profile();
    if (!profile || !profile->AskScriptLoad())
        return true;
    bool askNext = true;
    const bool yes = ConfirmAskNextTime("Scripts can contain potentially damaging code.  You should only run "
                                        "scripts from trusted sources.\nDo you wish to load this script?",
                                        360, askNext);
    if ((profile = Profile()))
        profile->WriteKey(kAskScriptLoad, askNext);
    return yes;
}

void TFrmKelvarn::ScriptEditor1Click()
{
    TServer* first = AllServers && AllServers->Count() > 0 ? AllServers->GetServer(0) : nullptr;
    TUserProfile* profile = first && first->GetProfile() ? first->GetProfile() : Profile();
    if (!profile)
        return;
    editorLink_->StartEditor(profile->ScriptEditor(), uint64_t(winId()),
                             Profile() ? Profile()->ReadKey(kFlat) : true);
}

// ---- application font ----------------------------------------------------------------

void ApplyAppFont()
{
    TFrmKelvarn* frm = FrmKelvarn;
    TUserProfile* profile = CurrentProfile();
    if (!frm || !profile)
        return;
    const std::string name = profile->ReadKey(kAppFont);
    QWidget* panes[] = {frm, frm->Status, frm->StatusNick, frm->DatePanel, frm->Taskbar};
    if (IsFontInstalled(name)) {
        AppFontName = name;
        for (QWidget* w : panes)
            SetFontName(w, name);
    } else {
        AppFontName = rtl::FromQString(frm->font().family());
    }
    VerdanaInstalled = IsFontInstalled("Verdana");
    SetScriptPopups({frm->ChanPopup, frm->NickPopup, frm->QueryPopup, frm->DCCPopup, frm->StatusPopup});
    // Character sets do not apply to Qt fonts; the value is kept for scripts.
    AppFontCharset = profile->ReadKey(kAppFontCharSet);
    const QColor flat = platform::ColorToQColor(BlendColors(platform::clWindow, platform::clBtnFace, 120));
    for (QWidget* w : {static_cast<QWidget*>(frm->Status), static_cast<QWidget*>(frm->StatusNick),
                       static_cast<QWidget*>(frm->RzStatusPane1), static_cast<QWidget*>(frm->DatePanel)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, flat);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    }
}
