/*
 * Provides the common parts of option pages: a frame with builders for named controls and layouts,
 * and free functions that enable controls, handle radio sets and turn text fields into checked
 * values. Input that fails a check raises EOptionPageError with the field's name in front.
 * DesktopChoosers packs the file, folder, program and colour dialogs into callables.
 * TBoundedSpinEdit can show a stored value outside its normal range until the user edits or steps
 * it.
 */
#include "dialogs/FramOptGeneralSource.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "dialogs/BrowseFolder.h"
#include "platform/Colors.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

TOptGeneral::TOptGeneral(QWidget* Owner) : QFrame(Owner)
{
    setObjectName(QString::fromLatin1(metaObject()->className()));
    resize(357, 321);
    setFrameShape(QFrame::NoFrame);
}

// Takes the larger value in each direction, so the page can ask for more room than 357 by 321 but
// not for less.
QSize TOptGeneral::minimumSizeHint() const { return QFrame::minimumSizeHint().expandedTo(QSize(357, 321)); }

QCheckBox* TOptGeneral::Check(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* c = new QCheckBox(QString::fromUtf8(Caption), Parent);
    c->setObjectName(QString::fromLatin1(Name));
    return c;
}

QRadioButton* TOptGeneral::Radio(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* r = new QRadioButton(QString::fromUtf8(Caption), Parent);
    r->setObjectName(QString::fromLatin1(Name));
    return r;
}

QLineEdit* TOptGeneral::Edit(QWidget* Parent, const char* Name)
{
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QString::fromLatin1(Name));
    return e;
}

QPushButton* TOptGeneral::Button(QWidget* Parent, const char* Name, const char* Caption)
{
    auto* b = new QPushButton(QString::fromUtf8(Caption), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    // Push buttons in a dialog are auto-default otherwise, and Enter could then press this one
    // instead of the dialog's default button.
    b->setAutoDefault(false);
    return b;
}

QLabel* TOptGeneral::Label(QWidget* Parent, const char* Caption, QWidget* Buddy)
{
    auto* l = new QLabel(QString::fromUtf8(Caption), Parent);
    if (Buddy)
        l->setBuddy(Buddy);
    return l;
}

// Grid is an output: it receives the layout already installed on the new box. The box is a child
// of the frame, but the caller still has to place it in a layout.
QGroupBox* TOptGeneral::Group(const char* Caption, QGridLayout*& Grid)
{
    auto* g = new QGroupBox(QString::fromUtf8(Caption), this);
    Grid = new QGridLayout(g);
    Grid->setContentsMargins(6, 2, 6, 4);
    Grid->setVerticalSpacing(2);
    return g;
}

// Radio buttons with the same parent exclude each other by default. A QButtonGroup limits that to
// the listed buttons, so several independent sets can share one parent.
void TOptGeneral::OneOf(std::initializer_list<QRadioButton*> Buttons)
{
    auto* group = new QButtonGroup(this);
    for (QRadioButton* b : Buttons)
        group->addButton(b);
}

QVBoxLayout* TOptGeneral::Column()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 2, 4, 2);
    root->setSpacing(4);
    return root;
}

QGroupBox* TOptGeneral::OfferGroup(const char* Caption, const char* Ask, const char* Ignore, const char* Accept,
                                   QRadioButton*& AskButton, QRadioButton*& IgnoreButton,
                                   QRadioButton*& AcceptButton, QCheckBox*& Minimize)
{
    QGridLayout* g = nullptr;
    QGroupBox* group = Group(Caption, g);
    // These object names repeat in each group made here and do not follow the rows: the second row
    // is RadioButton3. A lookup by name should start from the returned group and not from the
    // page.
    AskButton = Radio(group, "RadioButton1", Ask);
    IgnoreButton = Radio(group, "RadioButton3", Ignore);
    AcceptButton = Radio(group, "RadioButton2", Accept);
    OneOf({AskButton, IgnoreButton, AcceptButton});
    Minimize = Check(group, "CheckBox1", "&Minimize");
    g->addWidget(AskButton, 0, 0, 1, 2);
    g->addWidget(IgnoreButton, 1, 0, 1, 2);
    g->addWidget(AcceptButton, 2, 0);
    g->addWidget(Minimize, 2, 1);
    // Column 2 is empty and takes the spare width, which keeps the accept button and the check box
    // together on the left.
    g->setColumnStretch(2, 1);
    return group;
}

void TOptGeneral::EditRows(QGridLayout* Grid, std::initializer_list<std::pair<const char*, QLineEdit*>> Rows)
{
    int row = 0;
    for (const auto& [caption, edit] : Rows) {
        // The label gets the edit's own parent and names the edit as its buddy, so a shortcut in
        // the caption moves the focus there. row advances only after the edit is placed, so both
        // share a row.
        Grid->addWidget(Label(edit->parentWidget(), caption, edit), row, 0);
        Grid->addWidget(edit, row++, 1);
    }
}

// ---- the enabling rule ----------------------------------------------------------

namespace {

bool IsPainted(const QWidget* w)
{
    // Picks the controls with a text background, which SetControlEnabled recolours. inherits
    // compares class names at run time and accepts subclasses too.
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           w->inherits("QPlainTextEdit") || w->inherits("QComboBox");
}

} // namespace

void SetControlEnabled(QWidget* Control, bool Enabled)
{
    Control->setEnabled(Enabled);
    if (!IsPainted(Control))
        return;
    const QColor colour = platform::ColorToQColor(Enabled ? platform::clWindow : platform::clBtnFace);
    QPalette p = Control->palette();
    // Qt paints from a different group when the window is inactive or the control is disabled, so
    // the colour goes into all three to look the same in each state.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, colour);
    Control->setPalette(p);
}

void SetControlsEnabled(std::initializer_list<QWidget*> Controls, bool Enabled)
{
    for (QWidget* c : Controls)
        SetControlEnabled(c, Enabled);
}

QColor ControlColour(const QWidget* Control)
{
    // isEnabled is also false when a parent is disabled, so the Disabled group is read in that
    // case too.
    return Control->palette().color(Control->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base);
}

// ---- radio groups -------------------------------------------------------------------

int CheckedRadio(std::initializer_list<const QRadioButton*> Buttons)
{
    int i = 0;
    for (const QRadioButton* b : Buttons) {
        if (b->isChecked())
            return i;
        ++i;
    }
    return -1;
}

void CheckRadio(std::initializer_list<QRadioButton*> Buttons, int Index)
{
    // An index outside the list changes nothing, so the -1 that CheckedRadio returns for "none"
    // can be passed in and leaves the buttons as they are.
    if (Index >= 0 && Index < int(Buttons.size()))
        Buttons.begin()[Index]->setChecked(true);
}

// ---- numbers --------------------------------------------------------------------------

int32_t FieldInteger(const QLineEdit* Edit, const std::string& Field, int32_t Min, int32_t Max)
{
    const std::string text = rtl::Trim(rtl::FromQString(Edit->text()));
    int32_t value = 0;
    if (!rtl::TryStrToInt(text, value))
        throw EOptionPageError(Field + ": '" + text + "' is not a valid integer value");
    // Both limits are allowed values. With 1 to 10, " 12 " is trimmed, parses as 12 and raises
    // "...: 12 is not between 1 and 10".
    if (value < Min || value > Max)
        throw EOptionPageError(Field + ": " + text + " is not between " + rtl::IntToStr(Min) + " and " +
                               rtl::IntToStr(Max));
    return value;
}

// ---- folders ----------------------------------------------------------------------------

std::string ShownFolder(const std::string& Stored)
{
    // Removes one trailing separator for display: "/home/a/" becomes "/home/a". The length test
    // keeps a lone "/" from turning into an empty text.
    if (Stored.size() > 1 && (Stored.back() == '/' || Stored.back() == '\\'))
        return Stored.substr(0, Stored.size() - 1);
    return Stored;
}

std::string CheckedFolder(const QLineEdit* Edit, const std::string& Field)
{
    std::string folder = rtl::Trim(rtl::FromQString(Edit->text()));
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    // An empty field is accepted and returned as empty. Anything else must exist as a folder or be
    // created below, so this check can change the disk.
    if (folder.empty() || rtl::DirectoryExists(folder))
        return folder;
    // The order matters: a file of that name is refused before any attempt to create the folder,
    // and the last test confirms that the folder is really there.
    if (rtl::FileExists(folder) || !rtl::ForceDirectories(folder) || !rtl::DirectoryExists(folder))
        throw EOptionPageError(Field + ": the folder '" + folder + "' cannot be made");
    return folder;
}

// ---- choosers --------------------------------------------------------------------------

namespace {

// "Icon Files (*.ico)|*.ico|All Files (*.*)|*.*" as Qt writes it; "*.*"
// is every file.
QString QtFilter(const std::string& Filter)
{
    const QStringList parts = rtl::ToQString(Filter).split(QLatin1Char('|'));
    QStringList out;
    // Walks caption and pattern pairs; a last part without a partner is dropped.
    // "Images|*.ico;*.png|All|*.*" becomes "Images (*.ico *.png);;All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

} // namespace

TPageChoosers DesktopChoosers(QWidget* Parent)
{
    // The callables keep the plain Parent pointer, so Parent must outlive them.
    TPageChoosers c;
    c.File = [Parent](const std::string& Title, const std::string& Filter, const std::string& Start) {
        return rtl::FromQString(QFileDialog::getOpenFileName(Parent, rtl::ToQString(Title), rtl::ToQString(Start),
                                                             QtFilter(Filter), nullptr,
                                                             QFileDialog::DontUseNativeDialog));
    };
    c.Folder = [Parent](const std::string& Title, const std::string& Start) {
        TBrowseFolder picker;
        picker.Title = Title;
        picker.Directory = Start;
        picker.OwnerWindow = Parent;
        picker.Flags = BrowseFlag(bfFileSysDirsOnly) | BrowseFlag(bfStatusText) | BrowseFlag(bfEditBox) |
                       BrowseFlag(bfUseNewUI);
        // Cancelling gives an empty string, as it does for File and Program; Colour returns false
        // instead and leaves Chosen alone.
        return picker.Execute() ? picker.Directory : std::string();
    };
    c.Program = [Parent](const std::string& Title, const std::string& Start) {
        QFileDialog dialog(Parent, rtl::ToQString(Title), rtl::ToQString(Start));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFile);
        // AllDirs keeps folders visible for navigating, while Executable limits the files to those
        // that can be run.
        dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? rtl::FromQString(dialog.selectedFiles().first())
                   : std::string();
    };
    c.Colour = [Parent](int32_t Start, int32_t& Chosen) {
        const QColor colour = QColorDialog::getColor(platform::ColorToQColor(Start), Parent);
        if (!colour.isValid())
            return false;
        Chosen = platform::RGB(colour.red(), colour.green(), colour.blue());
        return true;
    };
    return c;
}

// ---- bounded spin edits ---------------------------------------------------------------

TBoundedSpinEdit::TBoundedSpinEdit(QWidget* Parent, const char* Name, int Min, int Max)
    : QSpinBox(Parent), min_(Min), max_(Max)
{
    setObjectName(QString::fromLatin1(Name));
    setRange(Min, Max);
    // Typing ends in the range once the user leaves the box.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { edited_ = true; });
    // editingFinished also fires when the focus merely leaves the box. The edited_ test lets an
    // untouched value outside the range survive that.
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] {
        if (edited_)
            Narrow();
    });
}

void TBoundedSpinEdit::SetStoredValue(int Value)
{
    edited_ = false;
    // The range is widened first, since setValue would otherwise clamp. With limits 1 to 10, a
    // stored 50 gives the range 1 to 50 and is shown as it is.
    setRange(std::min(min_, Value), std::max(max_, Value));
    setValue(Value);
}

void TBoundedSpinEdit::Narrow()
{
    if (minimum() != min_ || maximum() != max_)
        setRange(min_, max_); // clamps the value
}

void TBoundedSpinEdit::stepBy(int Steps)
{
    // With limits 1 to 10 and a stored 50, the first step in either direction lands on 10, and a
    // further step down gives 9.
    if (value() < min_ || value() > max_) {
        Narrow(); // the first step brings a stored value into the range
        return;
    }
    // The range can still be wide after the user typed a valid number over a stored 50. Narrowing
    // it first stops a step up from 10 at the limit.
    Narrow();
    QSpinBox::stepBy(Steps);
}
