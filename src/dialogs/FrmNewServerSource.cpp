/*
 * Asks for a server, port, profile and password, and passes the four texts to ConnectServer after
 * OK. RunNewServerDialog keeps the dialog on its stack and reads the fields once exec returns.
 * Each show fills the profile list anew from the profiles folder and selects the current server's
 * profile, and each change of server or port decides again whether OK can be pressed.
 */
#include "dialogs/FrmNewServerSource.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/ServerControl.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/Version.h"

TFrmNewServer::TFrmNewServer(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmNewServer"));
    setWindowTitle(QStringLiteral("Open New Server"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    root->addLayout(form);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    Edit1 = edit("Edit1");
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    Edit3 = edit("Edit3");
    Edit3->setEchoMode(QLineEdit::Password);
    Edit2 = edit("Edit2");
    // Set before the edits are connected to EditChange, because Button1 is still null here.
    Edit2->setText(QStringLiteral("6667"));
    auto row = [&](const char* caption, QWidget* w) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(w);
        form->addRow(label, w);
    };
    row("&Server Name:", Edit1);
    row("P&rofile:", ComboBox1);
    row("Password:", Edit3);
    row("Server &Port:", Edit2);

    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setEnabled(false);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::textChanged, this, [this] { EditChange(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { EditChange(); });
    Edit1->setFocus();
}

void TFrmNewServer::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TFrmNewServer::FormShow()
{
    TakeAppFont(this);
    // Without this a second show would list the profiles twice.
    ComboBox1->clear();
    rtl::TStringList files;
    GetFilesByMask(ProfilesFolder + "*.dat", files);
    const TServer* start = CurrentServer();
    // Without a current server or a profile on it, the name to look for stays empty and the first
    // entry is selected.
    const TUserProfile* profile = start ? start->GetProfile() : nullptr;
    const std::string current = profile ? rtl::ExtractFileName(profile->GetFileName()) : std::string();
    int selected = 0;
    for (int i = 0; i < files.Count(); ++i) {
        const std::string file = rtl::ExtractFileName(files[i]);
        // "Home.dat" is listed as "Home", and that short name is what ConnectServer gets.
        ComboBox1->addItem(rtl::ToQString(rtl::ChangeFileExt(file, "")));
        // Compares bare file names without regard to case, so the folder plays no part. Each file
        // adds one entry, so the file's index is also its combo index.
        if (!current.empty() && rtl::SameText(file, current))
            selected = i;
    }
    // With no profile files nothing is selected, and currentText is then empty.
    if (ComboBox1->count() > 0)
        ComboBox1->setCurrentIndex(selected);
    Edit1->setFocus();
    EditChange();
}

void TFrmNewServer::EditChange()
{
    // Only the success of the parse counts; the number is dropped, and ConnectServer gets the port
    // as text.
    int32_t port = 0;
    Button1->setEnabled(!Edit1->text().isEmpty() && ParsePort(rtl::FromQString(Edit2->text()), port));
}

void RunNewServerDialog(QWidget* parent)
{
    TFrmNewServer dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // exec only hides the dialog when it ends, so its fields can still be read until this function
    // returns.
    ConnectServer(rtl::FromQString(dialog.Edit1->text()), rtl::FromQString(dialog.Edit2->text()),
                  rtl::FromQString(dialog.ComboBox1->currentText()), rtl::FromQString(dialog.Edit3->text()));
}
