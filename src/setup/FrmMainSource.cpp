/*
 * Builds the five-page setup wizard and runs its navigation, while the install work itself sits in
 * other members of the same class. Next and Back look up the current page in a step table, and a
 * step usually just changes the notebook's index. The notebook's change signal then sets the
 * captions and enabled states of the bottom buttons, so page rules live in one handler and not in
 * the steps. The install runs synchronously from a step and handles events as it goes, which is
 * why its controls are disabled and closing is refused meanwhile. InstallError carries the outcome
 * to the last page: empty means success.
 */
#include "setup/FrmMainSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyle>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Launcher.h"
#include "platform/RunningPrograms.h"
#include "rtl/Application.h"
#include "rtl/Registry.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "setup/Payload.h"
#include "utils/ExtFuncs.h"

namespace {

constexpr int ClientWidth = 488;
constexpr int ClientHeight = 360;

// The parent owns the label, and the object name makes it findable with findChild. Wrapping is on
// unless the caller turns it off, as the one-line titles and the path do.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, bool wrap = true)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(wrap);
    return label;
}

// The box gets its initial state before any signal is connected, so building a page runs no
// handler. An "&" in the text marks the keyboard mnemonic.
QCheckBox* NewBox(QWidget* parent, const char* name, const char* text, bool checked)
{
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

// Copies the label's present font, so what is not changed here stays. A pointSize of 0 keeps the
// size; the welcome title passes 13 and becomes both bold and larger.
void SetBold(QLabel* label, int pointSize = 0)
{
    QFont font = label->font();
    font.setBold(true);
    if (pointSize > 0)
        font.setPointSize(pointSize);
    label->setFont(font);
}

// A page of the notebook below its header panel: the window-coloured band
// with a bold title, a subtitle, the picture at the right and a line at the
// bottom. Returns the layout of the page's body.
QVBoxLayout* HeaderedPage(QWidget* page, const char* title, const char* subtitle, QLabel** titleLabel,
                          QLabel** subtitleLabel)
{
    // The layout is installed on the page itself, so a page can go through here only once. Margins
    // and spacing are zero to let the header band and the line reach the window's edges; the body
    // layout brings its own margins.
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QFrame(page);
    header->setObjectName(QStringLiteral("Header"));
    header->setFixedHeight(61);
    // A child widget does not paint its own background by default. Without this the palette change
    // below would not show and the band would keep the page's colour.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    header->setPalette(pal);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 6, 10, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    *titleLabel = NewLabel(header, "HeaderTitle", QString::fromUtf8(title), false);
    SetBold(*titleLabel);
    *subtitleLabel = NewLabel(header, "HeaderSubtitle", QString::fromUtf8(subtitle), false);
    (*subtitleLabel)->setContentsMargins(12, 0, 0, 0);
    texts->addWidget(*titleLabel);
    texts->addWidget(*subtitleLabel);
    row->addLayout(texts, 1);
    auto* picture = new QLabel(header);
    picture->setObjectName(QStringLiteral("HeaderPicture"));
    picture->setFixedSize(32, 32);
    picture->setPixmap(page->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    row->addWidget(picture);
    outer->addWidget(header);
    auto* line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 12, 24, 12);
    body->setSpacing(6);
    // The stretch of 1 gives the body the height left over by the fixed 61-pixel header and the
    // line.
    outer->addLayout(body, 1);
    return body;
}

// The name of the running system for the welcome text.
std::string SystemName()
{
    // kernelType gives a lower-case name; only its first letter is raised, so "linux" becomes "L"
    // + "inux" = "Linux". An empty answer falls back to "Linux".
    const QString kernel = QSysInfo::kernelType();
    return kernel.isEmpty() ? "Linux" : rtl::FromQString(kernel.left(1).toUpper() + kernel.mid(1));
}

std::string LicenseText()
{
    // The text is compiled into the program as a Qt resource. If it cannot be opened the result is
    // an empty string and the memo stays blank; no error is raised.
    QFile file(QStringLiteral(":/setup/License.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

} // namespace

// Collects the folders outside the install folder that the wizard may write to. A folder left
// empty counts as absent: FormCreate hides the matching check box and the install leaves that icon
// out.
TSetupPlaces UserSetupPlaces()
{
    TSetupPlaces places;
    places.MenuGroup = KelvarnMenuGroup();
    GetSpecialFolderPath(CSIDL_DESKTOPDIRECTORY, places.DesktopFolder);
    GetQuickLaunchFolder(places.QuickLaunchFolder);
    return places;
}

// An empty string after the registry read selects the fallback, so a value that is missing and one
// that is blank are treated alike.
std::string DefaultInstallDir()
{
    std::string dir;
    RegistryReadString(rtl::HKEY_CURRENT_USER, "Software\\Kelvarn", "Path", dir, "");
    if (dir.empty())
        dir = rtl::FromQString(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) + "/Kelvarn";
    return dir;
}

// The order matters: BuildPages creates the widgets that FormCreate fills, and the change signal
// is connected only after page 0 has become current. The handler is therefore called by hand here
// to give the buttons their first state. The places are copied, so the caller's object need not
// outlive the form.
TFrmMain::TFrmMain(const TSetupPlaces& places, QWidget* parent) : QWidget(parent), places_(places)
{
    setObjectName(QStringLiteral("FrmMain"));
    // The default picker is a native folder dialog, which gives an empty string when cancelled.
    // Button1Click relies on that to leave the folder as it is.
    ChooseFolder = [this](const std::string& start) {
        const QString chosen = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select Installation Folder"), rtl::ToQString(start), QFileDialog::ShowDirsOnly);
        return rtl::FromQString(chosen);
    };
    BuildPages();
    FormCreate();
    Notebook1PageChanged(0);
}

TFrmMain::~TFrmMain() = default;

void TFrmMain::BuildPages()
{
    // Naming the hints one by one leaves out the maximise button, which fits the fixed size set
    // next. Setting window flags hides a visible widget, so this belongs here, before the form is
    // shown.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(ClientWidth, ClientHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    layout->addWidget(Notebook1, 1);

    // 0: Welcome, white, with the picture panel at the left.
    auto* welcome = new QWidget;
    welcome->setObjectName(QStringLiteral("Welcome"));
    welcome->setAutoFillBackground(true);
    {
        QPalette pal = welcome->palette();
        pal.setColor(QPalette::Window, pal.color(QPalette::Base));
        welcome->setPalette(pal);
        auto* row = new QHBoxLayout(welcome);
        row->setContentsMargins(0, 0, 0, 0);
        auto* picture = new QLabel(welcome);
        picture->setObjectName(QStringLiteral("WizardPicture"));
        picture->setFixedWidth(165);
        picture->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        picture->setContentsMargins(0, 24, 0, 0);
        // An icon may deliver a pixmap smaller than the size asked for, so it is scaled to fit 96
        // by 96 with its proportions kept.
        picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(96, 96).scaled(
            96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        row->addWidget(picture);
        auto* edge = new QFrame(welcome);
        edge->setFrameShape(QFrame::VLine);
        edge->setFrameShadow(QFrame::Sunken);
        row->addWidget(edge);
        auto* right = new QVBoxLayout;
        right->setContentsMargins(16, 16, 16, 12);
        right->setSpacing(12);
        WelcomeTitle = NewLabel(welcome, "WelcomeTitle", {});
        SetBold(WelcomeTitle, 13);
        WelcomeText = NewLabel(welcome, "WelcomeText", {});
        WarningLabel = NewLabel(welcome, "WarningLabel", QStringLiteral("Warning:"), false);
        SetBold(WarningLabel);
        RunningLabel = NewLabel(welcome, "RunningLabel",
                                QStringLiteral("Kelvarn is already running on this sytem.  Please close all running "
                                               "copies of Kelvarn before you proceed with this installation."));
        // Both start hidden; CheckRunningClient alone decides afterwards whether they show.
        WarningLabel->hide();
        RunningLabel->hide();
        right->addWidget(WelcomeTitle);
        right->addWidget(WelcomeText);
        right->addSpacing(8);
        right->addWidget(WarningLabel);
        right->addWidget(RunningLabel);
        right->addStretch(1);
        row->addLayout(right, 1);
    }
    // The notebook takes ownership of the page, which was made without a parent. The order of
    // these addWidget calls fixes the page numbers that the step table and Notebook1PageChanged
    // use, so a page inserted in between means renumbering both.
    Notebook1->addWidget(welcome);

    // HeaderedPage writes through both pointers and needs somewhere to store the labels. Pages 1
    // to 3 never change their headers and share these throwaway variables; the finish page passes
    // members instead, because InstallStep rewrites its header.
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;

    // 1: the licence.
    auto* first = new QWidget;
    first->setObjectName(QStringLiteral("First"));
    {
        QVBoxLayout* body = HeaderedPage(first, "License Agreement", "Please read the following license agreement.",
                                         &title, &subtitle);
        body->addWidget(NewLabel(first, "LicenseLabel",
                                 QStringLiteral("Please read and agree to the terms of the license agreement before "
                                                "proceeding.")));
        LicenseMemo = new QPlainTextEdit(first);
        LicenseMemo->setObjectName(QStringLiteral("LicenseMemo"));
        LicenseMemo->setReadOnly(true);
        LicenseMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
        LicenseMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        LicenseMemo->setPlainText(rtl::ToQString(LicenseText()));
        body->addWidget(LicenseMemo, 1);
        LicenseBox = NewBox(first, "LicenseBox", "&I have read and agree to the terms of this license", false);
        body->addWidget(LicenseBox);
    }
    Notebook1->addWidget(first);

    // 2: features and the folder.
    auto* options1 = new QWidget;
    options1->setObjectName(QStringLiteral("Options1"));
    {
        QVBoxLayout* body = HeaderedPage(options1, "Custom Setup", "Select the features you want to be installed.",
                                         &title, &subtitle);
        body->addWidget(NewLabel(options1, "FeaturesLabel",
                                 QStringLiteral("Check the items below to change the way features will be installed.")));
        ScriptBox = NewBox(options1, "ScriptBox", "Install Default &Script", true);
        PlayerRemoteBox = NewBox(options1, "PlayerRemoteBox", "Install &TuneDeck Plugin", true);
        UserManualBox = NewBox(options1, "UserManualBox", "Install &HelpBook Plugin", true);
        CorrectBox = NewBox(options1, "CorrectBox", "Install &WordFix Plugin", true);
        UpdateBox = NewBox(options1, "UpdateBox", "Install &VerWatch Plugin", true);
        for (QCheckBox* box : {ScriptBox, PlayerRemoteBox, UserManualBox, CorrectBox, UpdateBox})
            body->addWidget(box);
        // A plug-in this release does not carry is not offered.
        PlayerRemoteBox->setVisible(PayloadHas(TPayloadBox::PlayerRemote));
        // Hiding a box does not uncheck it. These boxes stay checked while hidden, and the install
        // steps ask isChecked, not whether the box is visible.
        UserManualBox->setVisible(PayloadHas(TPayloadBox::UserManual));
        CorrectBox->setVisible(PayloadHas(TPayloadBox::Correct));
        UpdateBox->setVisible(PayloadHas(TPayloadBox::Update));
        body->addStretch(1);
        auto* location = new QHBoxLayout;
        location->addWidget(NewLabel(options1, "LocationLabel", QStringLiteral("Location:"), false));
        location->addStretch(1);
        Button1 = new QPushButton(QStringLiteral("Br&owse"), options1);
        Button1->setObjectName(QStringLiteral("Button1"));
        location->addWidget(Button1);
        body->addLayout(location);
        // The folder has a line of the page's whole width to itself.
        LabelPath = NewLabel(options1, "LabelPath", {}, false);
        LabelPath->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        // With a frame and no indent set, QLabel adds an indent of its own, which contentsRect
        // does not account for. Zero keeps the width measured in SetInstallDir equal to the width
        // the text really has.
        LabelPath->setIndent(0);
        LabelPath->setContentsMargins(4, 2, 4, 2);
        LabelPath->setMinimumWidth(10);
        // The Ignored policy keeps the text from influencing the label's width. The text is cut to
        // fit the width, so a width that followed the text would make each depend on the other.
        LabelPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The label is resized by the layout, not by this form, so eventFilter is how the form
        // learns of its new width.
        LabelPath->installEventFilter(this);
        body->addWidget(LabelPath);
    }
    Notebook1->addWidget(options1);

    // 3: options and the install's progress.
    auto* options2 = new QWidget;
    options2->setObjectName(QStringLiteral("Options2"));
    {
        QVBoxLayout* body = HeaderedPage(options2, "Install Kelvarn",
                                         "Select the options you want setup to configure and click Install.", &title,
                                         &subtitle);
        body->addWidget(NewLabel(options2, "OptionsLabel", QStringLiteral("Choose your options from the list below")));
        CheckBox2 = NewBox(options2, "CheckBox2", "&Backup Script Files Replaced", true);
        ShortcutBox = NewBox(options2, "ShortcutBox", "Add &Start Menu Icons", true);
        DesktopBox = NewBox(options2, "DesktopBox", "Add &Desktop Icon", true);
        QuickLaunchBox = NewBox(options2, "QuickLaunchBox", "Add &Quick Launch Icon", true);
        for (QCheckBox* box : {CheckBox2, ShortcutBox, DesktopBox, QuickLaunchBox})
            body->addWidget(box);
        body->addStretch(1);
        ProgressLabel = NewLabel(options2, "ProgressLabel", {}, false);
        ProgressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        ProgressBar = new QProgressBar(options2);
        ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
        // A range of 0 to 0 is Qt's busy indicator. ComputeInstallSize replaces it with the byte
        // count when the user moves on from page 2, before an install can start.
        ProgressBar->setRange(0, 0);
        ProgressBar->setTextVisible(false);
        ProgressBar->hide();
        body->addWidget(ProgressLabel);
        body->addWidget(ProgressBar);
        // The bar is hidden except during an install. Keeping its space reserved stops the page's
        // contents from shifting when it appears and disappears.
        QSizePolicy keep = ProgressBar->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        ProgressBar->setSizePolicy(keep);
    }
    Notebook1->addWidget(options2);

    // 4: finish.
    auto* finish = new QWidget;
    finish->setObjectName(QStringLiteral("Finish"));
    {
        QVBoxLayout* body = HeaderedPage(finish, "Setup Complete", "Setup has finished installing Kelvarn.",
                                         &FinishTitle, &FinishSubtitle);
        FinishText = NewLabel(finish, "FinishText",
                              QStringLiteral("Select from the options below and click \"Finish\" to exit this wizard."));
        body->addWidget(FinishText);
        ErrorLabel = NewLabel(finish, "ErrorLabel", {});
        // Lets the user select the error message with the mouse and copy it.
        ErrorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        ErrorLabel->hide();
        body->addWidget(ErrorLabel);
        ReadmeBox = NewBox(finish, "ReadmeBox", "View &Readme.txt", true);
        AppBox = NewBox(finish, "AppBox", "&Run Kelvarn", true);
        body->addWidget(ReadmeBox);
        body->addWidget(AppBox);
        body->addStretch(1);
    }
    Notebook1->addWidget(finish);

    // The bottom panel with its top line and the buttons.
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("BottomPanel"));
    panel->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch(1);
    Back = new QPushButton(QStringLiteral("< &Back"), panel);
    Back->setObjectName(QStringLiteral("Back"));
    Next = new QPushButton(QStringLiteral("&Next >"), panel);
    Next->setObjectName(QStringLiteral("Next"));
    Cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    // Escape acts as a click on Cancel. A disabled button ignores its shortcut, so Escape does
    // nothing during the install or on the finish page.
    Cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    buttons->addWidget(Back);
    buttons->addWidget(Next);
    buttons->addSpacing(8);
    buttons->addWidget(Cancel);
    layout->addWidget(panel);

    // Turns a member handler into a slot that runs inside Application.Guard. The returned lambda
    // holds its own copies of this and the member pointer, so it stays valid after BuildPages has
    // returned.
    const auto guard = [this](void (TFrmMain::*handler)()) {
        return [this, handler] { rtl::Application.Guard([&] { (this->*handler)(); }); };
    };
    connect(Next, &QPushButton::clicked, this, guard(&TFrmMain::NextClick));
    connect(Back, &QPushButton::clicked, this, guard(&TFrmMain::BackClick));
    connect(Cancel, &QPushButton::clicked, this, guard(&TFrmMain::CancelClick));
    connect(Button1, &QPushButton::clicked, this, guard(&TFrmMain::Button1Click));
    // The signal clicked comes only from the user, so the setChecked(false) in
    // Notebook1PageChanged does not call this handler. ScriptBox uses toggled, which also reports
    // changes made by code.
    connect(LicenseBox, &QCheckBox::clicked, this, guard(&TFrmMain::LicenseBoxClick));
    connect(ScriptBox, &QCheckBox::toggled, this, guard(&TFrmMain::ScriptBoxClick));
    // Connected last on purpose: adding the first page already made the notebook emit
    // currentChanged(0), at a time when the buttons the handler touches were still null.
    connect(Notebook1, &QStackedWidget::currentChanged, this,
            [this](int page) { rtl::Application.Guard([&] { Notebook1PageChanged(page); }); });
}

void TFrmMain::FormCreate()
{
    // Two entries for a page, Next at page * 2 and Back at page * 2 + 1. The null entry is Back on
    // the welcome page, which has nowhere to go. A further page needs two more entries here and a
    // larger array.
    pageSteps_ = {
        [this] { GoToPage(1); },
        nullptr,
        [this] { GoToPage(2); },
        [this] { GoToPage(0); },
        [this] {
            // The size is worked out on leaving the feature page, when the choice is settled.
            // Coming back to page 3 from the finish page needs no new count, since the features
            // can be changed only on page 2, and Next there counts again.
            GoToPage(3);
            ComputeInstallSize();
        },
        [this] { GoToPage(1); },
        [this] { InstallStep(); },
        [this] { GoToPage(2); },
        [this] { FinishStep(); },
        [this] { GoToPage(3); },
    };
    InstallDir = DefaultInstallDir();

    SetupFontName = IsFontInstalled("Tahoma") ? "Tahoma" : rtl::FromQString(font().family());
    const QString family = rtl::ToQString(SetupFontName);
    QFont formFont = font();
    formFont.setFamily(family);
    setFont(formFont);
    // The labels' fonts are changed one by one, replacing only the family, so the bold titles and
    // the 13-point welcome title keep their weight and size. This has to follow BuildPages, which
    // creates the labels.
    for (QLabel* label : findChildren<QLabel*>()) {
        QFont f = label->font();
        f.setFamily(family);
        label->setFont(f);
    }

    setWindowTitle(QStringLiteral("Kelvarn 1.40 Setup"));
    rtl::Application.Title = "Kelvarn 1.40 Setup";
    QApplication::setApplicationDisplayName(windowTitle());
    WelcomeTitle->setText(QStringLiteral("Welcome to the Kelvarn 1.40 Setup Wizard"));
    WelcomeText->setText(rtl::ToQString(
        FormatMessageText("The Setup Wizard will install Kelvarn 1.40 for %1 on your computer.  Click Next to "
                          "continue or Cancel to exit the Setup wizard.",
                          {SystemName()})));
    // Comes after the font change because the path is measured with the label's font. The label
    // has not had its final layout yet; the resize event that follows shortens the path again for
    // the real width.
    SetInstallDir(InstallDir);

    // Installing is not prevented; the warning follows the client while
    // the wizard is open.
    CheckRunningClient();
    // The direct call above settles the warning before the first show, and the timer repeats it
    // every 1000 ms. The form owns the timer, so it ends with the form.
    auto* recheck = new QTimer(this);
    recheck->setObjectName(QStringLiteral("RunningCheck"));
    connect(recheck, &QTimer::timeout, this, [this] { rtl::Application.Guard([&] { CheckRunningClient(); }); });
    recheck->start(1000);
    // The box only loses its place on the page; the install tests the folder again for itself
    // before it writes the icon.
    QuickLaunchBox->setVisible(!places_.QuickLaunchFolder.empty());
    // No desktop folder is made for the icon alone.
    DesktopBox->setVisible(!places_.DesktopFolder.empty() && rtl::DirectoryExists(places_.DesktopFolder));
}

void TFrmMain::CheckRunningClient()
{
    const bool running = platform::IsProgramRunning("kelvarn");
    WarningLabel->setVisible(running);
    RunningLabel->setVisible(running);
}

void TFrmMain::SetInstallDir(const std::string& dir)
{
    // InstallDir keeps the whole path and the label only a shortened picture of it, so the folder
    // must never be read back from the label. Callers may pass InstallDir itself, as eventFilter
    // does; assigning a string to itself leaves it unchanged.
    InstallDir = dir;
    const QFontMetrics metrics = LabelPath->fontMetrics();
    // contentsRect leaves out the frame and the 4-pixel side margins, so the shortened text fits
    // inside the border.
    const int width = LabelPath->contentsRect().width();
    // A folder too long for the line keeps its last name; the tip shows it whole.
    LabelPath->setText(rtl::ToQString(EllipsizeText(&metrics, InstallDir, width, EllipsisPath)));
    LabelPath->setToolTip(rtl::ToQString(InstallDir));
}

void TFrmMain::showEvent(QShowEvent* event)
{
    // A show event also arrives when a minimised window is restored. The flag limits this to the
    // first one, so the focus is not pulled back to Next later on.
    if (!shown_) {
        shown_ = true;
        LicenseMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Next->setFocus();
    }
    QWidget::showEvent(event);
}

bool TFrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The path is shortened to the label's width whenever that changes.
    if (watched == LabelPath && event->type() == QEvent::Resize)
        SetInstallDir(InstallDir);
    // The event is passed on in any case; the label still has to handle its own resize.
    return QWidget::eventFilter(watched, event);
}

void TFrmMain::closeEvent(QCloseEvent* event)
{
    // Half a payload is worse than a whole one: the install runs to its end.
    if (installing_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

// Only the index changes here. The buttons follow through currentChanged, which is not emitted
// when the page is already current.
void TFrmMain::GoToPage(int page) { Notebook1->setCurrentIndex(page); }

void TFrmMain::NextClick()
{
    // On page 3 this is entry 6, InstallStep; on page 4 entry 8, FinishStep. The table is not
    // changed after FormCreate, so the reference stays valid while the step switches pages.
    const auto& step = pageSteps_[size_t(Notebook1->currentIndex() * 2)];
    if (step)
        step();
}

void TFrmMain::BackClick()
{
    // On page 2 this is entry 5, which goes to page 1. On page 0 it is entry 1, the null one, and
    // nothing happens.
    const auto& step = pageSteps_[size_t(Notebook1->currentIndex() * 2 + 1)];
    if (step)
        step();
}

// Goes through closeEvent like the window's own close button, so the same refusal applies during
// an install.
void TFrmMain::CancelClick() { close(); }

void TFrmMain::LicenseBoxClick() { Next->setEnabled(LicenseBox->isChecked()); }

// The backup concerns script files that the install replaces, so the choice means nothing without
// the script.
void TFrmMain::ScriptBoxClick() { CheckBox2->setEnabled(ScriptBox->isChecked()); }

void TFrmMain::Button1Click()
{
    // ChooseFolder is public and can be replaced; calling an empty std::function would throw.
    if (!ChooseFolder)
        return;
    const std::string chosen = ChooseFolder(InstallDir);
    if (!chosen.empty())
        SetInstallDir(chosen);
}

void TFrmMain::Notebook1PageChanged(int page)
{
    // The defaults for an ordinary page come first and the cases below change only what differs.
    // This undoes what the previous page set, such as the "Install" caption after going back from
    // page 3 to page 2.
    Next->setText(QStringLiteral("&Next >"));
    Cancel->setEnabled(true);
    Back->setEnabled(page != 0);
    Next->setEnabled(true);
    switch (page) {
    case 1:
        // Runs on every entry to the licence page, also when coming back from page 2, so the
        // agreement has to be ticked again. LicenseBoxClick is what enables Next after that.
        LicenseBox->setChecked(false);
        Next->setEnabled(false);
        break;
    case 3:
        Next->setText(QStringLiteral("&Install"));
        break;
    case 4:
        Next->setText(QStringLiteral("&Finish"));
        Cancel->setEnabled(false);
        // Once installed there is no going back; after a failure the
        // options and the folder may be changed for another try.
        Back->setEnabled(!InstallError.empty());
        break;
    default:
        break;
    }
}

// Undoes the blanket disabling of InstallStep. CheckBox2 is not simply enabled but follows
// ScriptBox again, and the page handler is called directly because the page has not changed and no
// signal would come.
void TFrmMain::ApplyEnablingRules()
{
    for (QWidget* w : std::initializer_list<QWidget*>{Next, Back, Cancel, QuickLaunchBox, DesktopBox, ShortcutBox,
                                                      ScriptBox})
        w->setEnabled(true);
    CheckBox2->setEnabled(ScriptBox->isChecked());
    Notebook1PageChanged(Notebook1->currentIndex());
}

void TFrmMain::InstallStep()
{
    // The install handles pending events while it reports progress, so clicks still arrive. With
    // these disabled, a second install cannot be started and the options the install is still
    // reading cannot change.
    for (QWidget* w : std::initializer_list<QWidget*>{Next, Back, Cancel, QuickLaunchBox, DesktopBox, CheckBox2,
                                                      ShortcutBox, ScriptBox})
        w->setEnabled(false);
    InstallError.clear();
    // Makes closeEvent refuse to close. The exceptions are caught below, so the flag is cleared on
    // failure too and the window can be closed again.
    installing_ = true;
    try {
        InstallFiles();
    } catch (const std::exception& e) {
        InstallError = e.what();
    } catch (...) {
        InstallError = "Unknown error";
    }
    installing_ = false;
    ApplyEnablingRules();

    // InstallError was cleared before the run and is set only by the handlers above. The texts are
    // written in both directions, because a failed run may be followed by a successful one on the
    // same page.
    const bool failed = !InstallError.empty();
    FinishTitle->setText(failed ? QStringLiteral("Setup Failed") : QStringLiteral("Setup Complete"));
    FinishSubtitle->setText(failed ? QStringLiteral("Setup could not finish installing Kelvarn.")
                                   : QStringLiteral("Setup has finished installing Kelvarn."));
    ErrorLabel->setText(failed ? rtl::ToQString("The installation stopped with this error:\n" + InstallError)
                               : QString());
    ErrorLabel->setVisible(failed);
    // After a failure there is nothing to read or run: Finish only closes.
    FinishText->setVisible(!failed);
    // Unchecking matters as well as hiding: FinishStep looks only at the checked state, so after a
    // failure it skips both actions. A later success checks both boxes again.
    for (QCheckBox* box : {ReadmeBox, AppBox}) {
        box->setVisible(!failed);
        box->setChecked(!failed);
    }
    // Must come last: the switch to page 4 runs Notebook1PageChanged, which reads InstallError to
    // decide whether Back is available.
    GoToPage(4);
}

void TFrmMain::FinishStep()
{
    // Both paths were set by the last install run. The existence tests skip a file that is not
    // there, and the wizard closes all the same.
    if (ReadmeBox->isChecked() && rtl::FileExists(ReadmePath))
        OpenLocalFile(ReadmePath);
    if (AppBox->isChecked() && rtl::FileExists(ClientPath))
        platform::Launcher().RunProgram(ClientPath, {});
    close();
}
