/*
 * Collects the fields of a notify entry, with a play and a browse button for each of its two
 * sounds. One helper builds both sound rows, and browsing goes through ChooseSoundFile, a
 * replaceable function that opens a file dialog by default. OK needs a nick or mask, and accept
 * then turns back a sound path that holds a comma. Showing the window applies the app font and
 * copies the caption into the heading.
 */
#include "dialogs/FrmNotifyAddSource.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/DdeSounds.h"
#include "platform/MessageBox.h"
#include "rtl/Application.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "utils/Version.h"

namespace {

constexpr uint32_t MbIconWarning = 0x30;

} // namespace

TFrmNotifyAdd::TFrmNotifyAdd(TMode Mode, QWidget* parent) : QDialog(parent), mode_(Mode)
{
    setObjectName(QStringLiteral("TFrmNotifyAdd"));
    setWindowTitle(QStringLiteral("Notify List User"));
    auto* column = new QVBoxLayout(this);
    Label2 = new QLabel(QStringLiteral("Notify List User"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label6 = new QLabel(this);
    Label6->setObjectName(QStringLiteral("Label6"));
    // The explanation is the only thing the mode changes in this constructor.
    Label6->setText(Mode == TMode::Add ? QStringLiteral("You can add a new IRC user to your notify list")
                                       : QStringLiteral("You can change the properties of a user on your notify list"));
    column->addWidget(Label2);
    column->addWidget(Label6);

    auto* user = new QGroupBox(QStringLiteral("User Information:"), this);
    auto* userForm = new QFormLayout(user);
    Edit1 = new QLineEdit(user);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    userForm->addRow(QStringLiteral("Nick and/or Address (nick!user@host):"), Edit1);
    column->addWidget(user);

    auto* settings = new QGroupBox(QStringLiteral("Notify Settings"), this);
    auto* form = new QFormLayout(settings);
    Edit3 = new QLineEdit(settings);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    form->addRow(QStringLiteral("Description:"), Edit3);
    // Takes the member pointers by reference, so each call fills in the members of its own row.
    auto soundRow = [&](const char* name, const char* label, QLineEdit*& edit, QToolButton*& play,
                        QPushButton*& browse) {
        auto* row = new QHBoxLayout;
        edit = new QLineEdit(settings);
        edit->setObjectName(QString::fromLatin1(name));
        play = new QToolButton(settings);
        play->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
        play->setToolTip(QStringLiteral("Play"));
        browse = new QPushButton(QStringLiteral("Browse..."), settings);
        // Push buttons in a dialog are auto-default; a focused Browse would otherwise take the
        // Enter key from OK.
        browse->setAutoDefault(false);
        row->addWidget(edit, 1);
        row->addWidget(play);
        row->addWidget(browse);
        form->addRow(QString::fromUtf8(label), row);
        // The click handlers run long after this helper has returned, so they capture a plain copy
        // of the pointer, one for each row.
        QLineEdit* field = edit;
        connect(play, &QToolButton::clicked, this, [field] {
            rtl::Application.Guard([&] { PlayWaveFile(rtl::FromQString(field->text())); });
        });
        connect(browse, &QPushButton::clicked, this, [this, field] {
            rtl::Application.Guard([&] {
                // ChooseSoundFile is looked up at the click, so it can be set further down, after
                // the buttons are connected, and replaced later.
                const std::string chosen = ChooseSoundFile(rtl::FromQString(field->text()));
                // An empty result means nothing was chosen, and the old path stays.
                if (!chosen.empty())
                    field->setText(rtl::ToQString(chosen));
            });
        });
    };
    soundRow("RzButtonEdit1", "Online Sound:", RzButtonEdit1, PlayOnline, BrowseOnline);
    soundRow("RzButtonEdit2", "Offline Sound:", RzButtonEdit2, PlayOffline, BrowseOffline);
    Edit2 = new QCheckBox(QStringLiteral("Perform &whois on notify"), settings);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    form->addRow(Edit2);
    column->addWidget(settings);

    auto* buttons = new QDialogButtonBox(this);
    Button1 = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button1->setEnabled(false);
    Button2 = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    Button2->setObjectName(QStringLiteral("Button2"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // All four edits run the check, but UpdateOK looks at Edit1 alone.
    for (QLineEdit* e : {Edit1, Edit3, RzButtonEdit1, RzButtonEdit2})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateOK(); });

    ChooseSoundFile = [this](const std::string& Current) {
        // Browsing starts in the folder of the present file: "/snd/a.wav" opens "/snd". A name
        // without a folder is taken relative to the working directory.
        const QString dir = Current.empty() ? QString() : QFileInfo(rtl::ToQString(Current)).absolutePath();
        return rtl::FromQString(QFileDialog::getOpenFileName(this, QString(), dir, QString::fromLatin1(SoundFilter)));
    };
    setMinimumWidth(460);
    Edit1->setFocus();
}

void TFrmNotifyAdd::UpdateOK() { Button1->setEnabled(!Edit1->text().isEmpty()); }

// Runs when OK is pressed, before the dialog closes. At the first path with a comma, such as
// "ding,dong.wav", it warns and returns without calling the base class, so the dialog stays open
// with its fields as they were.
void TFrmNotifyAdd::accept()
{
    // The stored entry separates its fields with commas.
    for (const QLineEdit* sound : {RzButtonEdit1, RzButtonEdit2})
        if (sound->text().contains(QLatin1Char(','))) {
            platform::MessageBox(0, "A sound file's name may not hold a comma: " + rtl::FromQString(sound->text()),
                                 "Notify List User", MbIconWarning);
            return;
        }
    QDialog::accept();
}

void TFrmNotifyAdd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Without an app font name the rest is skipped, the copying of the caption included.
    if (AppFontName.empty())
        return;
    TakeAppFont(this);
    // Read after TakeAppFont, so that the bold heading is based on the dialog's font as it is now.
    QFont heading = font();
    heading.setBold(true);
    Label2->setFont(heading);
    // The caption may be set after construction, so the heading can take it over only when the
    // window is shown.
    Label2->setText(windowTitle());
}
