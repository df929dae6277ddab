/*
 * Runs the LIST command for one session, either at once or through a dialog that edits the filter
 * options kept in the session's profile. ListChannels makes that choice; ShowListOptions opens the
 * dialog, whose constructor builds the controls and then has LoadOptions fill them. GetList writes
 * the controls back and sends a bare LIST, so the filter stays in the profile and is not part of
 * the command. The dialog holds the session's handle, not a pointer, and looks up session and
 * profile afresh at each use.
 */
#include "ui/FrmListOptionsSource.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/ServerList.h"
#include "core/userprofile.h"
#include "rtl/Application.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "utils/Version.h"

namespace {

// Handle 0 stands for no session, and the list itself may not exist, so callers must test the
// result for null.
TServer* SessionOf(int32_t handle) { return handle && AllServers ? AllServers->FindServer(handle) : nullptr; }

TUserProfile* ProfileOfHandle(int32_t handle)
{
    TServer* s = SessionOf(handle);
    return s ? s->GetProfile() : nullptr;
}

} // namespace

TFrmListOptions::TFrmListOptions(TServer* Server, QWidget* parent)
    : QDialog(parent), serverHandle_(Server ? Server->Handle() : 0)
{
    setObjectName(QStringLiteral("FrmListOptions"));
    setWindowTitle(QStringLiteral("Channel List Options"));
    // The dialog deletes itself once closed, so it has to be created with new and not be used
    // after closing.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* root = new QVBoxLayout(this);
    LblTitle = new QLabel(QStringLiteral("Channel List Options"), this);
    LblTitle->setObjectName(QStringLiteral("LblTitle"));
    root->addWidget(LblTitle);

    // Hands back the pointer it was given, with its own type, so a control can be created, named
    // and assigned in one expression.
    auto named = [](auto* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    auto* search = named(new QGroupBox(QStringLiteral("Search Criteria"), this), "GrpSearch");
    auto* searchRows = new QVBoxLayout(search);
    auto* kinds = new QHBoxLayout;
    RbName = named(new QRadioButton(QStringLiteral("Name"), search), "RbName");
    RbTopic = named(new QRadioButton(QStringLiteral("Topic"), search), "RbTopic");
    RbBoth = named(new QRadioButton(QStringLiteral("Name or Topic"), search), "RbBoth");
    kinds->addWidget(RbName);
    kinds->addWidget(RbTopic);
    kinds->addWidget(RbBoth);
    kinds->addStretch();
    searchRows->addLayout(kinds);
    auto* patterns = new QFormLayout;
    EdtMatches = named(new QLineEdit(search), "EdtMatches");
    patterns->addRow(QStringLiteral("matches:"), EdtMatches);
    ChkHide = named(new QCheckBox(QStringLiteral("Hide Channel if it matches:"), search), "ChkHide");
    EdtHideMatch = named(new QLineEdit(search), "EdtHideMatch");
    patterns->addRow(ChkHide, EdtHideMatch);
    searchRows->addLayout(patterns);
    root->addWidget(search);

    auto* channels = named(new QGroupBox(QStringLiteral("Channels"), this), "GrpChannels");
    auto* channelRows = new QVBoxLayout(channels);
    ChkAlphaNum = named(new QCheckBox(QStringLiteral("&Hide non-alphanumeric Channels"), channels), "ChkAlphaNum");
    channelRows->addWidget(ChkAlphaNum);
    auto* counts = new QHBoxLayout;
    auto spin = [&](const char* name, const char* caption) {
        auto* s = named(new QSpinBox(channels), name);
        // setValue clamps to this range: a stored 12000 shows as 9999, and GetList then stores
        // 9999.
        s->setRange(0, 9999);
        auto* label = new QLabel(QString::fromLatin1(caption), channels);
        label->setBuddy(s);
        counts->addWidget(label);
        counts->addWidget(s);
        return s;
    };
    SpnMinCnt = spin("SpnMinCnt", "Min &Users:");
    SpnMaxCnt = spin("SpnMaxCnt", "&Max Users:");
    counts->addStretch();
    channelRows->addLayout(counts);
    root->addWidget(channels);

    auto* saving = named(new QGroupBox(QStringLiteral("Saving"), this), "GrpSaving");
    auto* saveRow = new QHBoxLayout(saving);
    auto* saveLabel = new QLabel(QStringLiteral("&Save List As:"), saving);
    EdtFilename = named(new QLineEdit(saving), "EdtFilename");
    saveLabel->setBuddy(EdtFilename);
    BtnBrowse = named(new QPushButton(QStringLiteral("Browse..."), saving), "BtnBrowse");
    saveRow->addWidget(saveLabel);
    saveRow->addWidget(EdtFilename, 1);
    saveRow->addWidget(BtnBrowse);
    root->addWidget(saving);

    auto* buttons = new QHBoxLayout;
    ChkShowDialog = named(new QCheckBox(QStringLiteral("&Show List Options Next Time"), this), "ChkShowDialog");
    BtnGetList = named(new QPushButton(QStringLiteral("&Get List"), this), "BtnGetList");
    BtnCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "BtnCancel");
    BtnGetList->setDefault(true);
    buttons->addWidget(ChkShowDialog);
    buttons->addStretch();
    buttons->addWidget(BtnGetList);
    buttons->addWidget(BtnCancel);
    root->addLayout(buttons);

    TakeAppFont(this);
    // Copied only after TakeAppFont has run, so the bold title is based on the font the label has
    // by then.
    QFont bold = LblTitle->font();
    bold.setBold(true);
    LblTitle->setFont(bold);

    connect(ChkHide, &QCheckBox::toggled, EdtHideMatch, &QWidget::setEnabled);
    // Stored at the click, so Cancel does not take it back and GetList has no need to write it.
    // The signal is clicked, not toggled, because LoadOptions setting the box must not cause a
    // write.
    connect(ChkShowDialog, &QCheckBox::clicked, this, [this](bool on) {
        if (TUserProfile* p = ProfileOfHandle(serverHandle_))
            p->WriteKey(kListShowDialog, on);
    });
    connect(BtnBrowse, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this, QStringLiteral("Save List As"), EdtFilename->text());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setNameFilters({QStringLiteral("Channel List (*.lst)"), QStringLiteral("All Files (*)")});
        // Added to a name typed without an extension: "chans" becomes "chans.lst".
        dialog.setDefaultSuffix(QStringLiteral("lst"));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            EdtFilename->setText(dialog.selectedFiles().front());
    });
    connect(BtnGetList, &QPushButton::clicked, this, [this] { rtl::Application.Guard([&] { GetList(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Comes last because it fills controls that must all exist by now.
    LoadOptions();
}

void TFrmListOptions::LoadOptions()
{
    TUserProfile* p = ProfileOfHandle(serverHandle_);
    if (!p)
        return;
    EdtFilename->setText(rtl::ToQString(p->ReadKey(kListFilename)));
    const int type = p->ReadKey(kListSearchType);
    // A stored type outside 0 to 2 checks none of the three buttons; GetList then writes 0, the
    // value for Name.
    RbName->setChecked(type == 0);
    RbTopic->setChecked(type == 1);
    RbBoth->setChecked(type == 2);
    EdtMatches->setText(rtl::ToQString(p->ReadKey(kListMatches)));
    ChkHide->setChecked(p->ReadKey(kListHide));
    EdtHideMatch->setText(rtl::ToQString(p->ReadKey(kListHideMatch)));
    // Needed besides the toggled connection: if the stored value is false, the box does not
    // change, no signal comes, and the field would stay enabled.
    EdtHideMatch->setEnabled(ChkHide->isChecked());
    ChkAlphaNum->setChecked(p->ReadKey(kListAlphaNum));
    SpnMinCnt->setValue(p->ReadKey(kListMinCnt));
    SpnMaxCnt->setValue(p->ReadKey(kListMaxCnt));
    ChkShowDialog->setChecked(p->ReadKey(kListShowDialog));
}

void TFrmListOptions::GetList()
{
    // With session or profile gone, nothing is stored or sent, but the dialog still closes as
    // accepted.
    TServer* s = SessionOf(serverHandle_);
    TUserProfile* p = s ? s->GetProfile() : nullptr;
    if (p) {
        p->WriteKey(kListFilename, rtl::FromQString(EdtFilename->text()));
        p->WriteKey(kListSearchType, RbTopic->isChecked() ? 1 : RbBoth->isChecked() ? 2 : 0);
        p->WriteKey(kListMatches, rtl::FromQString(EdtMatches->text()));
        p->WriteKey(kListHide, ChkHide->isChecked());
        p->WriteKey(kListHideMatch, rtl::FromQString(EdtHideMatch->text()));
        p->WriteKey(kListAlphaNum, ChkAlphaNum->isChecked());
        p->WriteKey(kListMinCnt, SpnMinCnt->value());
        p->WriteKey(kListMaxCnt, SpnMaxCnt->value());
        // Sent after the keys are written, so no reply can arrive ahead of the new options.
        s->SendLine("LIST");
    }
    accept();
}

void ShowListOptions(TServer* Server)
{
    if (!Server || !Server->IsConnected())
        return;
    auto* dialog = new TFrmListOptions(Server);
    // Returns at once and leaves the dialog open; its result is handled by its own button
    // connections, not here.
    dialog->open();
}

void ListChannels(TServer* Server)
{
    if (!CheckConnected(Server))
        return;
    TUserProfile* p = Server->GetProfile();
    // Without a profile there is no setting to consult, so the dialog is shown, with its controls
    // as the constructor left them.
    if (!p || p->ReadKey(kListShowDialog))
        ShowListOptions(Server);
    else
        Server->SendLine("LIST");
}
