/*
 * Builds a form of three text fields with OK and Cancel, and hands back what was typed as
 * std::string. The buttons do no more than end the dialog with accept or reject. The getters read
 * the fields at the moment of the call and neither check nor trim, so any of them can return an
 * empty string.
 */
#include "dialogs/FrmAddURLSource.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "rtl/Text.h"

TFrmAddURL::TFrmAddURL(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmAddURL"));
    setWindowTitle(QStringLiteral("Add URL"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    form->addRow(QStringLiteral("Description:"), Edit1);
    form->addRow(QStringLiteral("Address:"), Edit2);
    form->addRow(QStringLiteral("Nickname:"), Edit3);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    // Enter in a text field presses OK.
    BtnOK->setDefault(true);
    BtnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(360);
    Edit1->setFocus();
}

std::string TFrmAddURL::Description() const { return rtl::FromQString(Edit1->text()); }
std::string TFrmAddURL::Address() const { return rtl::FromQString(Edit2->text()); }
std::string TFrmAddURL::Nickname() const { return rtl::FromQString(Edit3->text()); }

// Disabling the field stops typing but keeps its text, so Nickname() still returns Nick.
void TFrmAddURL::FixNickname(const std::string& Nick)
{
    Edit3->setText(rtl::ToQString(Nick));
    Edit3->setEnabled(false);
    QPalette p = Edit3->palette();
    // Just the Disabled group is changed: the locked field takes the button colour as its
    // background, and would look normal again if enabled.
    p.setColor(QPalette::Disabled, QPalette::Base, p.color(QPalette::Active, QPalette::Button));
    Edit3->setPalette(p);
}
