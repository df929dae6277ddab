/*
 * Builds a three-page wizard, collects the answers in plain edits, and turns them into a profile
 * file at the end. The constructor creates all pages at once, so moving forward or back only
 * changes the index of Notebook1, and its change signal then sets the buttons, the focus and the
 * review texts for the page shown. Edits to the text fields re-decide whether Next is enabled, but
 * just for the page that is visible. On the last page the Next button runs Finish, which writes
 * the profile first, then the global default, and closes the dialog.
 */
#include "dialogs/FrmProfileWizardSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/userprofile.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/ServerControl.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"

namespace {

QLabel* Text(const char* text, QWidget* parent, bool wrap = true)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(wrap);
    return label;
}

QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

// The bold title starts from the label's own font and changes just the weight, so family and size
// stay those of the dialog. The parent owns the returned box with both labels.
QWidget* Heading(const char* title, const char* text, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    QLabel* t = Text(title, box);
    QFont bold = t->font();
    bold.setBold(true);
    t->setFont(bold);
    layout->addWidget(t);
    layout->addWidget(Text(text, box));
    return box;
}

std::string TextOf(const QLineEdit* e) { return rtl::FromQString(e->text()); }

} // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The order here is not the order shown, because the constructor sorts a copy.
const std::vector<std::string>& TFrmProfileWizard::ServerHosts()
{
    static const std::vector<std::string> hosts{"irc.libera.chat", "irc.oftc.net", "irc.efnet.org",
                                                "irc.undernet.org", "irc.rizon.net", "irc.dal.net",
                                                "irc.quakenet.org"};
    return hosts;
}

TFrmProfileWizard::TFrmProfileWizard(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmProfileWizard"));
    setWindowTitle(QStringLiteral("Kelvarn Profile Wizard"));
    // With CustomizeWindowHint only the hints named here apply, so the title bar has no system
    // close button; the Close button or Escape ends the wizard.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The profile object exists from the start but gets its name and file in Finish, so closing
    // the wizard earlier writes nothing.
    profile_ = std::make_unique<TUserProfile>();
    profile_->LoadDefaults();

    auto* root = new QVBoxLayout(this);
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    root->addWidget(Notebook1);

    // Page 0: welcome and the profile name.
    auto* welcome = new QWidget(Notebook1);
    {
        auto* row = new QHBoxLayout(welcome);
        auto* picture = new QLabel(welcome);
        picture->setObjectName(QStringLiteral("WelcomePicture"));
        picture->setMinimumWidth(120);
        picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                              "stop:0 #1c3f78, stop:1 #5f8fd8);"));
        row->addWidget(picture);
        auto* col = new QVBoxLayout;
        row->addLayout(col, 1);
        QLabel* title = Text("Kelvarn Profile Wizard", welcome);
        title->setObjectName(QStringLiteral("TitleLabel"));
        QFont big = title->font();
        big.setBold(true);
        // A 9 point font becomes 13 points here.
        big.setPointSize(big.pointSize() + 4);
        title->setFont(big);
        col->addWidget(title);
        col->addWidget(Text("This wizard will help you to create a new user profile.", welcome));
        col->addWidget(Text("Please click next to continue, or cancel to start Kelvarn without creating a "
                            "new profile.",
                            welcome));
        col->addStretch();
        col->addWidget(Text("Profile Name", welcome));
        col->addWidget(Text("Your profile name is the name it will be saved as, and is the name you use to "
                            "specify your profile in Kelvarn.",
                            welcome));
        Edit9 = Edit("Edit9", welcome);
        col->addWidget(Edit9);
    }
    Notebook1->addWidget(welcome);

    // Page 1: the IRC settings.
    auto* settings = new QWidget(Notebook1);
    {
        auto* col = new QVBoxLayout(settings);
        col->addWidget(Heading("Internet Relay Chat Settings",
                               "Each of these settings is required to get connected to Internet Relay Chat.",
                               settings));
        auto group = [&](const char* title) {
            auto* box = new QGroupBox(QString::fromUtf8(title), settings);
            col->addWidget(box);
            return new QFormLayout(box);
        };
        // A group of two edits with their captions.
        auto pair = [&](const char* title, QLineEdit*& first, const char* firstName, const char* firstCaption,
                        QLineEdit*& second, const char* secondName, const char* secondCaption) {
            QFormLayout* form = group(title);
            // first and second are references to the pointer members, so these assignments fill
            // the members themselves and not local copies.
            first = Edit(firstName, settings);
            second = Edit(secondName, settings);
            form->addRow(QString::fromUtf8(firstCaption), first);
            form->addRow(QString::fromUtf8(secondCaption), second);
        };
        pair("User Information", Edit3, "Edit3", "Your Name:", Edit4, "Edit4", "E-mail Address:");
        pair("IRC Information", Edit1, "Edit1", "Your Nickname:", Edit2, "Edit2", "Alternative Nickname:");
        pair("IRC Messages", Edit5, "Edit5", "Finger Message:", Edit6, "Edit6", "Quit Message:");
        QFormLayout* server = group("Server Information");
        Edit7 = new QComboBox(settings);
        Edit7->setObjectName(QStringLiteral("Edit7"));
        Edit7->setEditable(true);
        // A copy, because the shared list is const and sorting needs one of its own.
        std::vector<std::string> hosts = ServerHosts();
        std::sort(hosts.begin(), hosts.end());
        for (const std::string& h : hosts)
            Edit7->addItem(rtl::ToQString(h));
        // Chosen by text and not by index, since sorting moves the preselected host from first to
        // third place.
        Edit7->setCurrentText(QString::fromLatin1(PreselectedHost));
        Edit8 = Edit("Edit8", settings);
        Edit8->setText(QStringLiteral("6667"));
        // The pattern limits the characters, not the value: an empty text and 99999 both match, so
        // Finish parses the port again. It also covers pasted text, which the key filter does not
        // see.
        Edit8->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit8));
        Edit8->installEventFilter(this);
        server->addRow(QStringLiteral("IRC Server:"), Edit7);
        server->addRow(QStringLiteral("Default Port:"), Edit8);
        CheckBox1 = new QCheckBox(QStringLiteral("Use Friendly Messages (recommended for new users)"), settings);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        // Hidden, yet Finish still writes its state, which is unticked unless code sets it.
        CheckBox1->hide();
        col->addWidget(CheckBox1);
    }
    Notebook1->addWidget(settings);

    // Page 2: the review.
    auto* review = new QWidget(Notebook1);
    {
        auto* col = new QVBoxLayout(review);
        col->addWidget(Heading("Review Profile Changes / Settings",
                               "Review your choices, save your Profile and start Kelvarn", review));
        col->addWidget(Heading("Review Your Choices",
                               "If all of the information below is correct, click Finish, otherwise click Back "
                               "to modify your choices.",
                               review));
        auto* form = new QFormLayout;
        col->addLayout(form);
        // These captions must keep the order of the values array in Notebook1PageChanged and
        // number as many as ReviewLabels, because the two are matched by index alone.
        const char* captions[] = {"Nickname:",        "Alternative Nickname:", "User Name:",
                                  "Personal Comment:", "Finger Message:",      "Quit Message:",
                                  "IRC Server:",       "Default Port:"};
        for (size_t i = 0; i < ReviewLabels.size(); ++i) {
            ReviewLabels[i] = new QLabel(review);
            ReviewLabels[i]->setObjectName(QStringLiteral("ReviewLabel%1").arg(i + 1));
            form->addRow(QString::fromUtf8(captions[i]), ReviewLabels[i]);
        }
        col->addStretch();
    }
    Notebook1->addWidget(review);

    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    buttons->addStretch();
    Back = new QPushButton(QStringLiteral("< Back"), this);
    Back->setObjectName(QStringLiteral("Back"));
    Back->setEnabled(false);
    Next = new QPushButton(QStringLiteral("Next >"), this);
    Next->setObjectName(QStringLiteral("Next"));
    // The profile name is still empty, so there is nothing to go on with until Edit9Change sees
    // some text.
    Next->setEnabled(false);
    Next->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Close"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    buttons->addWidget(Back);
    buttons->addWidget(Next);
    buttons->addWidget(Button1);

    // The signals are connected last on purpose: adding the first page already changes the current
    // index, and the handler uses Back and Next, which did not exist then.
    connect(Next, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(Back, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Notebook1, &QStackedWidget::currentChanged, this, [this] { Notebook1PageChanged(); });
    connect(Edit9, &QLineEdit::textChanged, this, [this] { Edit9Change(); });
    for (QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit8})
        connect(e, &QLineEdit::textChanged, this, [this] { Edit3Change(); });
    connect(Edit7, &QComboBox::currentTextChanged, this, [this] { Edit3Change(); });
}

// Defined here, where TUserProfile is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TFrmProfileWizard::~TFrmProfileWizard() = default;

void TFrmProfileWizard::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The font of the INI file named after the program, when there is one.
    std::string fontName = "Tahoma";
    // The program's path with its extension replaced, so "Kelvarn.exe" leads to "Kelvarn.ini" in
    // the same folder.
    const std::string ini = rtl::ChangeFileExt(rtl::FromQString(QApplication::applicationFilePath()), ".ini");
    if (rtl::FileExists(ini))
        fontName = rtl::TIniFile(ini).ReadString("Display", "AppFont", "Tahoma");
    // A font that is not installed is skipped and the dialog keeps its present one, instead of a
    // substitute picked by the system.
    if (IsFontInstalled(fontName)) {
        QFont f = font();
        f.setFamily(rtl::ToQString(fontName));
        setFont(f);
    }
    // Filled only when empty, so showing the dialog again does not overwrite a name already typed.
    if (Edit3->text().isEmpty())
        Edit3->setText(rtl::ToQString(GetUserNameText()));
    // Page 0 became current before the signal was connected, so its button state and focus have to
    // be set by hand.
    Notebook1PageChanged();
}

// Filters the port box before it handles a key. Keys without text, such as the arrows, and control
// characters below 0x20, such as Backspace, pass through; "a" gives a beep and is swallowed.
bool TFrmProfileWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Edit8 && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        if (!text.isEmpty() && text[0] >= QChar(0x20) && !text[0].isDigit()) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Tests no fields itself; it relies on Next being disabled while the page may not be left.
void TFrmProfileWizard::NextClick()
{
    if (Notebook1->currentIndex() == 2) {
        Finish();
        return;
    }
    Notebook1->setCurrentIndex(Notebook1->currentIndex() + 1);
}

void TFrmProfileWizard::BackClick()
{
    if (Notebook1->currentIndex() > 0)
        Notebook1->setCurrentIndex(Notebook1->currentIndex() - 1);
}

// Starts with both buttons enabled and lets the page shown take that back, so no state is left
// over from the page before.
void TFrmProfileWizard::Notebook1PageChanged()
{
    Next->setText(QStringLiteral("&Next >"));
    Back->setEnabled(true);
    Next->setEnabled(true);
    switch (Notebook1->currentIndex()) {
    case 0:
        Back->setEnabled(false);
        Edit9->setFocus();
        Next->setEnabled(!Edit9->text().isEmpty());
        break;
    case 1: Edit3->setFocus(); break;
    default: {
        Next->setText(QStringLiteral("&Finish"));
        // Read anew each time the page is entered, so changes made after going Back show up in the
        // review.
        const QString values[] = {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text(),
                                  Edit5->text(), Edit6->text(), Edit7->currentText(), Edit8->text()};
        for (size_t i = 0; i < ReviewLabels.size(); ++i)
            ReviewLabels[i]->setText(values[i]);
        break;
    }
    }
}

void TFrmProfileWizard::Edit9Change()
{
    if (Notebook1->currentIndex() == 0)
        Next->setEnabled(!Edit9->text().isEmpty());
}

// Page 1 needs the server, the port, both nicknames, the name and the e-mail address. The finger
// and quit messages trigger this check too but are optional. Text is not trimmed, so a single
// blank counts as filled.
void TFrmProfileWizard::Edit3Change()
{
    if (Notebook1->currentIndex() != 1)
        return;
    bool filled = !Edit7->currentText().isEmpty();
    for (const QLineEdit* e : {Edit1, Edit2, Edit3, Edit4, Edit8})
        filled = filled && !e->text().isEmpty();
    Next->setEnabled(filled);
}

void TFrmProfileWizard::Finish()
{
    if (finishing_)
        return;
    // Set before any work, so a second click during the writing does not start it again.
    finishing_ = true;
    std::string name = MakeSafeFileName(TextOf(Edit9));
    if (name.empty())
        name = "Default"; // never a nameless ".dat" that no start-up would find
    const std::string email = TextOf(Edit4);
    // "user@host" gives "user"; without an "@" find returns npos and substr keeps the whole text.
    const std::string user = email.substr(0, email.find('@'));
    // An empty or unusable port is the default one; checked before any write.
    int32_t port = 6667;
    // Port 0 parses but is refused as well. The default is assigned again so that it does not
    // depend on what a failed parse leaves in port.
    if (!ParsePort(TextOf(Edit8), port) || port == 0)
        port = 6667;

    profile_->SetName(name);
    // The parts are joined as they are, so ProfilesFolder must end with a path separator.
    profile_->SetFileName(ProfilesFolder + name + ".dat");
    if (!profile_->OpenIniFile())
        return; // no file name: nothing can be written
    {
        // The inner block ends the batch before ReopenIniFile is called on the same profile.
        rtl::TIniBatch batch(*profile_->Ini()); // one write of the whole profile
        WriteProfile(port, user);
    }
    profile_->ReopenIniFile();
    profile_->WriteKey(kNewbieMode, CheckBox1->isChecked());
    // Comes after the profile's own writes, so a profile that could not be opened never becomes
    // the default. The value is the bare name, without folder or ".dat".
    WriteGlobalIni("defaults", "profile", name);
    savedFile_ = profile_->GetFileName();
    accept();
}

// Needs the profile's INI file to be open already, as Finish ensures.
void TFrmProfileWizard::WriteProfile(int32_t port, const std::string& user)
{
    profile_->WriteKey(kNick, TextOf(Edit1));
    profile_->WriteKey(kAltNick, TextOf(Edit2));
    profile_->WriteKey(kEmail, user);
    profile_->WriteKey(kIdentUserID, user);
    profile_->WriteKey(kRealName, TextOf(Edit3));
    // An empty message is not written, so the key is left as it was; the finger message below is
    // treated the same way.
    if (!Edit6->text().isEmpty())
        profile_->WriteKey(kQuitMessage, TextOf(Edit6));
    profile_->WriteKey(kServer, rtl::FromQString(Edit7->currentText()));
    if (!Edit5->text().isEmpty())
        profile_->WriteKey(kFingerMessage, TextOf(Edit5));
    profile_->WriteKey(kPort, port);
}

void RunProfileWizard()
{
    TFrmProfileWizard wizard;
    wizard.exec();
}
