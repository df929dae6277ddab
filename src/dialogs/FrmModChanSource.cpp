/*
 * Lays out three labelled edits with OK and Cancel, passing each caption through LangStr with an
 * English default. Every text change runs EditChange, which ties the OK button to the first edit;
 * the end of construction and each show run it too.
 */
#include "dialogs/FrmModChanSource.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "utils/IRCText.h"
#include "utils/Version.h"

namespace {
QString Text(int id, const char* def)
{
    std::string text;
    LangStr(id, def, text);
    return rtl::ToQString(text);
}
} // namespace

TFrmModChan::TFrmModChan(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmModChan"));
    setWindowTitle(QStringLiteral("Channel"));
    auto* root = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    root->addLayout(form);
    // Connects each edit to EditChange as it is made. EditChange uses Edit1 and Button1, so no
    // edit may get a text in this constructor before both are set.
    auto edit = [this, form](const char* name, QString caption) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        auto* label = new QLabel(caption, this);
        label->setBuddy(e);
        form->addRow(label, e);
        connect(e, &QLineEdit::textChanged, this, [this] { EditChange(); });
        return e;
    };
    Edit1 = edit("Edit1", Text(850, "Name"));
    Edit2 = edit("Edit2", Text(851, "Description"));
    Edit3 = edit("Edit3", Text(852, "Network"));
    auto* buttons = new QHBoxLayout;
    root->addLayout(buttons);
    buttons->addStretch();
    Button1 = new QPushButton(Text(300, "OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(Text(301, "Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // No textChanged has fired yet, so the first state of OK is set here: disabled, as the name is
    // empty.
    EditChange();
}

void TFrmModChan::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TakeAppFont(this);
    EditChange();
}

// Only emptiness counts: a name of blanks enables OK, and the other two edits may stay empty.
void TFrmModChan::EditChange() { Button1->setEnabled(!Edit1->text().isEmpty()); }
