/*
 * Builds an options page and moves its values between the widgets and a user profile. The two
 * check boxes beside the list show only the selected kind of window; the settings of all four live
 * in logging_ and stripCodes_, which clicks update and SaveToProfile writes. LoadFromProfile has
 * to run before a save, since the arrays start out false and would be stored that way.
 */
#include "dialogs/OPChannelOptionsSource.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ProfileKeys.h"
#include "core/userprofile.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/FingerServer.h"
#include "utils/ExtFuncs.h"

namespace {

// The default sections of the kinds, in the list's order.
constexpr const char* KindSections[4] = {"DEF_CHAN", "DEF_QUERY", "DEF_CHAT", "STATUS"};

} // namespace

TOpChanOpts::TOpChanOpts(QWidget* Owner) : TOptGeneral(Owner), Choosers(DesktopChoosers(this))
{
    QVBoxLayout* root = Column();
    QGridLayout* g = nullptr;
    QGroupBox* logging = Group("Logging", g);
    CheckBox1 = Check(logging, "CheckBox1", "&Timestamp Logs");
    CheckBox2 = Check(logging, "CheckBox2", "&Use mIRC Compatibility Mode");
    Edit1 = Edit(logging, "Edit1");
    Button1 = Button(logging, "Button1", "Browse...");
    Edit2 = Edit(logging, "Edit2");
    Button2 = Button(logging, "Button2", "Default");
    ListBox1 = new QListWidget(logging);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // The row number is the index into KindSections, logging_ and stripCodes_, so the items must
    // keep this order: row 2, "DCC Chats", goes with "DEF_CHAT".
    for (const char* kind : {"Channels", "Queries", "DCC Chats", "Status Windows"})
        ListBox1->addItem(QString::fromLatin1(kind));
    // Room for four rows without scrolling: rows of 17 and a frame of 1 give 68 + 2 + 2 = 72. It
    // measures row 0, so the items have to be there already.
    ListBox1->setFixedHeight(ListBox1->sizeHintForRow(0) * 4 + 2 * ListBox1->frameWidth() + 2);
    CheckBox3 = Check(logging, "CheckBox3", "&Logging Enabled");
    CheckBox4 = Check(logging, "CheckBox4", "Strip Codes");
    g->addWidget(CheckBox1, 0, 0, 1, 3);
    g->addWidget(CheckBox2, 1, 0, 1, 3);
    g->addWidget(Label(logging, "&Log Folder:", Edit1), 2, 0);
    g->addWidget(Edit1, 2, 1);
    g->addWidget(Button1, 2, 2);
    g->addWidget(Label(logging, "Log Names:", Edit2), 3, 0);
    g->addWidget(Edit2, 3, 1);
    g->addWidget(Button2, 3, 2);
    g->addWidget(Label(logging, "&Always Log:", ListBox1), 4, 0, Qt::AlignTop);
    auto* kind = new QVBoxLayout;
    kind->addWidget(CheckBox3);
    kind->addWidget(CheckBox4);
    kind->addStretch();
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(ListBox1, 1);
    kinds->addLayout(kind, 1);
    g->addLayout(kinds, 4, 1, 1, 2);
    g->setColumnStretch(1, 1);
    root->addWidget(logging);

    // From here g is the grid of the new group, so the logging rows have to be placed before this
    // call.
    QGroupBox* finger = Group("Finger Server", g);
    CheckBox5 = Check(finger, "CheckBox5", "&Enable Finger Server");
    Edit3 = Edit(finger, "Edit3");
    Button3 = Button(finger, "Button3", "Browse...");
    Button4 = Button(finger, "Button4", "Edit...");
    g->addWidget(CheckBox5, 0, 0, 1, 4);
    g->addWidget(Label(finger, "Finger &File:", Edit3), 1, 0);
    g->addWidget(Edit3, 1, 1);
    g->addWidget(Button3, 1, 2);
    g->addWidget(Button4, 1, 3);
    g->setColumnStretch(1, 1);
    root->addWidget(finger);
    root->addStretch();

    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ShowKind(); });
    // Qt raises clicked for the user's clicks but not for setChecked, so ShowKind can show another
    // kind without writing into the arrays.
    connect(CheckBox3, &QCheckBox::clicked, this, [this](bool on) {
        if (const int row = ListBox1->currentRow(); row >= 0 && row < 4)
            logging_[size_t(row)] = on;
    });
    connect(CheckBox4, &QCheckBox::clicked, this, [this](bool on) {
        if (const int row = ListBox1->currentRow(); row >= 0 && row < 4)
            stripCodes_[size_t(row)] = on;
    });
    // Changes the edit only; the profile gets the name when the page is saved.
    connect(Button2, &QPushButton::clicked, this,
            [this] { Edit2->setText(rtl::ToQString(ProfileDefault(kLoggingFilename))); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        const std::string chosen = Choosers.Folder("Select Log Folder", rtl::FromQString(Edit1->text()));
        // An empty answer leaves the edit as it was.
        if (!chosen.empty())
            Edit1->setText(rtl::ToQString(chosen));
    });
    connect(Button3, &QPushButton::clicked, this, [this] {
        const std::string chosen =
            Choosers.File("Select Finger File", "All Files (*.*)|*.*", rtl::FromQString(Edit3->text()));
        if (!chosen.empty())
            Edit3->setText(rtl::ToQString(chosen));
    });
    // The user's own file, opened on the user's command.
    connect(Button4, &QPushButton::clicked, this, [this] {
        // Uses the path as it stands in the edit, saved or not.
        OpenLocalFile(FingerReplyFileOf(rtl::FromQString(Edit3->text())));
    });
}

void TOpChanOpts::ShowKind()
{
    const int row = ListBox1->currentRow();
    // A list without a current row reports -1; the test keeps that from being used as an index,
    // and both boxes are then cleared.
    const bool any = row >= 0 && row < 4;
    CheckBox3->setChecked(any && logging_[size_t(row)]);
    CheckBox4->setChecked(any && stripCodes_[size_t(row)]);
}

void TOpChanOpts::LoadFromProfile(TUserProfile& Profile)
{
    CheckBox1->setChecked(Profile.ReadKey(kLoggingTimeStampLogs));
    CheckBox2->setChecked(Profile.ReadKey(kLoggingMircMode));
    Edit1->setText(rtl::ToQString(ShownFolder(Profile.ReadKey(kLoggingPath))));
    Edit2->setText(rtl::ToQString(Profile.ReadKey(kLoggingFilename)));
    // Filled before the row is set below, because a row change calls ShowKind, which reads both
    // arrays.
    for (size_t i = 0; i < 4; ++i) {
        logging_[i] = Profile.ReadKeyBool(KindSections[i], "Logging");
        stripCodes_[i] = Profile.ReadKeyBool(KindSections[i], "StripCodes");
    }
    CheckBox5->setChecked(Profile.ReadKey(kFingerServer));
    Edit3->setText(rtl::ToQString(Profile.ReadKey(kFingerFile)));
    ListBox1->setCurrentRow(0);
    // Setting row 0 raises no signal when it is already current, as on a second load, so the boxes
    // are refreshed here as well.
    ShowKind();
}

void TOpChanOpts::SaveToProfile(TUserProfile& Profile)
{
    Profile.WriteKey(kLoggingMircMode, CheckBox2->isChecked());
    Profile.WriteKey(kLoggingTimeStampLogs, CheckBox1->isChecked());
    // All four kinds are written, not just the one shown, as clicks on other rows are kept in the
    // arrays too.
    for (size_t i = 0; i < 4; ++i)
        Profile.WriteBool(KindSections[i], "Logging", logging_[i]);
    for (size_t i = 0; i < 4; ++i)
        Profile.WriteBool(KindSections[i], "StripCodes", stripCodes_[i]);
    Profile.WriteKey(kLoggingPath, CheckedFolder(Edit1, "Log Folder"));
    Profile.WriteKey(kLoggingFilename, rtl::FromQString(Edit2->text()));
    Profile.WriteKey(kFingerServer, CheckBox5->isChecked());
    Profile.WriteKey(kFingerFile, rtl::FromQString(Edit3->text()));
}
