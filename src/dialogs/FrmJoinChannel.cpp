/*
 * Collects a channel name and an optional key, and turns two such texts into one JOIN command
 * line. The dialog hands back its field texts as typed; trimming, cutting at separators and adding
 * the channel prefix happen in JoinLineOf, which does not need the dialog. An enabled OK button
 * therefore does not promise a usable name, and callers of JoinLineOf must be ready for an empty
 * result.
 */
#include "dialogs/FrmJoinChannel.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "utils/Version.h"

namespace {

// The first word of Text: up to a blank, comma, or control character.
std::string FirstWord(const std::string& text)
{
    const std::string t = rtl::Trim(text);
    size_t end = 0;
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from counting as control characters
    // where char is signed. "#a,#b" gives "#a"; ",x" gives an empty word.
    while (end < t.size() && t[end] != ' ' && t[end] != ',' && static_cast<unsigned char>(t[end]) >= 0x20)
        ++end;
    return t.substr(0, end);
}

} // namespace

std::string JoinLineOf(const std::string& Name, const std::string& Key)
{
    std::string channel = FirstWord(Name);
    // Reached by a name of blanks or one that starts with a comma, both of which enable OK.
    if (channel.empty())
        return {};
    // The name "qt help" with the key "abc def" ends as "JOIN #qt abc".
    if (channel[0] != '#' && channel[0] != '&')
        channel = "#" + channel;
    const std::string key = FirstWord(Key);
    return key.empty() ? "JOIN " + channel : "JOIN " + channel + " " + key;
}

TFrmJoin::TFrmJoin(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TFrmJoin"));
    setWindowTitle(QStringLiteral("Join Channel"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    form->addRow(QStringLiteral("&Channel Name:"), Edit1);
    form->addRow(QStringLiteral("Optional &Key:"), Edit2);
    column->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    BtnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setDefault(true);
    BtnOK->setEnabled(false);
    BtnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& t) { BtnOK->setEnabled(!t.isEmpty()); });
}

std::string TFrmJoin::ChannelName() const { return rtl::FromQString(Edit1->text()); }

std::string TFrmJoin::Key() const { return rtl::FromQString(Edit2->text()); }

void TFrmJoin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TakeAppFont(this);
}
