/*
 * Provides two small modal editors for the server list: one joins four fields into a single entry
 * text, the other asks for a network name. The server editor accepts whatever is typed and cleans
 * the fields when the value is read after OK. The network editor checks the name first and closes
 * only when it can serve as a section name. Neither writes to a file; the caller reads the result
 * from the dialog.
 */
#include "dialogs/FrmServerEditSource.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"

namespace {

// The value of the Win32 flag of this name, which platform::MessageBox is given as its style.
constexpr uint32_t MB_ICONERROR = 0x10;

// Replaces each forbidden character by one blank, so "a|b" becomes "a b" and the length stays the
// same. Line breaks go too, since an entry has to stay on one line.
std::string Field(std::string Text)
{
    for (char& ch : Text)
        if (ch == '|' || ch == '\r' || ch == '\n')
            ch = ' ';
    return Text;
}

QLineEdit* NamedEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QLineEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    return edit;
}

QPushButton* NamedButton(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* button = new QPushButton(QString::fromUtf8(Caption), Parent);
    button->setObjectName(QString::fromLatin1(Name));
    return button;
}

// The stretch comes first and pushes both buttons to the right. The row has no parent until the
// caller adds it to a layout, which then owns it.
QHBoxLayout* ButtonRow(QPushButton* OK, QPushButton* Cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(OK);
    row->addWidget(Cancel);
    return row;
}

} // namespace

std::string ServerEntryValue(const std::string& Host, const std::string& Description, const std::string& Ports,
                             const std::string& Password)
{
    // There are always three separators, even for empty fields: host "h", description "Home",
    // ports "6667" and no password give "h|Home|6667|".
    return Field(Host) + "|" + Field(Description) + "|" + Field(Ports) + "|" + Field(Password);
}

TFrmServerEdit::TFrmServerEdit(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmServerEdit"));
    setWindowTitle(QStringLiteral("Server Editor"));
    // The edits are created in the order of the rows below, because creation order is also the
    // default tab order.
    Edit3 = NamedEdit(this, "Edit3");
    Edit1 = NamedEdit(this, "Edit1");
    Edit4 = NamedEdit(this, "Edit4");
    Edit4->setEchoMode(QLineEdit::Password);
    Edit2 = NamedEdit(this, "Edit2");
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [caption, edit] : {std::pair<const char*, QLineEdit*>{"Server Description:", Edit3},
                                        {"Server Name:", Edit1},
                                        {"Password:", Edit4},
                                        {"Port Range:", Edit2}}) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        // row is raised only here, after the label has used it, so label and edit share a row.
        grid->addWidget(edit, row++, 1);
    }
    OKButton = NamedButton(this, "Button1", "OK");
    CancelButton = NamedButton(this, "Button2", "Cancel");
    OKButton->setDefault(true);
    auto* root = new QVBoxLayout(this);
    root->addLayout(grid);
    root->addLayout(ButtonRow(OKButton, CancelButton));
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(346, 151);
}

std::string TFrmServerEdit::Value() const
{
    auto text = [](const QLineEdit* Edit) { return rtl::FromQString(Edit->text()); };
    // The stored order is not the order on screen: the host comes first and the password last.
    return ServerEntryValue(text(Edit1), text(Edit3), text(Edit2), text(Edit4));
}

void TFrmServerEdit::showEvent(QShowEvent* Event)
{
    TakeAppFont(this);
    QDialog::showEvent(Event);
}

TFrmNetworkEdit::TFrmNetworkEdit(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("FrmNetworkEdit"));
    setWindowTitle(QStringLiteral("Network Editor"));
    Edit1 = NamedEdit(this, "Edit1");
    auto* label = new QLabel(QStringLiteral("Network Name:"), this);
    label->setBuddy(Edit1);
    auto* line = new QHBoxLayout;
    line->addWidget(label);
    line->addWidget(Edit1, 1);
    OKButton = NamedButton(this, "Button1", "OK");
    CancelButton = NamedButton(this, "Button2", "Cancel");
    OKButton->setDefault(true);
    auto* root = new QVBoxLayout(this);
    root->addLayout(line);
    root->addLayout(ButtonRow(OKButton, CancelButton));
    // Goes to OKClick and not straight to accept, so the name is checked before the dialog can
    // close.
    connect(OKButton, &QPushButton::clicked, this, &TFrmNetworkEdit::OKClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    resize(270, 87);
}

// Trimming serves the emptiness test only; blanks around a name are neither refused nor removed.
// "]" would end a section header early, so "My]Net" is refused, while "MyNet" returns an empty
// text.
std::string TFrmNetworkEdit::NameProblem(const std::string& Name)
{
    if (rtl::Trim(Name).empty())
        return "Please enter a network name.";
    if (Name.find_first_of("]=\r\n") != std::string::npos)
        return "A network name cannot hold \"]\" or \"=\".";
    return "";
}

void TFrmNetworkEdit::OKClick()
{
    const std::string problem = NameProblem(rtl::FromQString(Edit1->text()));
    if (!problem.empty()) {
        platform::MessageBox(0, problem, "Network Editor", MB_ICONERROR);
        Edit1->setFocus();
        return;
    }
    accept();
}

void TFrmNetworkEdit::showEvent(QShowEvent* Event)
{
    TakeAppFont(this);
    QDialog::showEvent(Event);
}

void TFrmNetworkEdit::keyPressEvent(QKeyEvent* Event)
{
    // Escape does not cancel this editor.
    if (Event->key() == Qt::Key_Escape) {
        // Returning before the base class is what keeps the dialog open, as QDialog rejects on
        // Escape.
        Event->ignore();
        return;
    }
    QDialog::keyPressEvent(Event);
}
