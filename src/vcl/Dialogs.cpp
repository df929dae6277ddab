/*
 * Shows the common dialogs with Qt widgets while their settings live in the dialog objects. A
 * modal Execute copies the fields into a Qt box, runs it through RunModal and takes the answers
 * back after acceptance. The dialog object may be freed while its box is open, so RunModal finds
 * it again by id, and callers touch no member after Freed. Find and replace do not block: Execute
 * shows a TFindForm, whose buttons call Pressed, which reads the form before it fires the event.
 * Page setup and printing work on one shared printer.
 */
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "rtl/Text.h"
#include "vcl/ExtMsgDlg.h"
#include "vcl/FileFilter.h"
#include "vcl/Graphics.h"

namespace vcl {

namespace {

QString Q(const std::string& s) { return rtl::ToQString(s); }
std::string S(const QString& s) { return rtl::FromQString(s); }

} // namespace

std::string QtFileFilter(const std::string& Filter)
{
    const QStringList parts = QString::fromStdString(Filter).split('|');
    QStringList filters;
    // Steps over whole pairs, so a name without a pattern at the end is dropped. An empty Filter
    // splits into one part and gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // In Qt's matching, *.* asks for a dot in the name and would hide files without an
            // extension.
            if (p == "*.*")
                p = "*";
        }
        filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
    }
    return filters.join(";;").toStdString();
}

// Made at the first call, not at program start, because a QPrinter needs Qt's application object
// to exist.
QPrinter& LibraryPrinter()
{
    static QPrinter printer;
    return printer;
}

// There is a handle only while the dialog is open; otherwise the result is 0.
int32_t TCommonDialog::Handle() const { return open_ ? HandleOf(this) : 0; }

// Runs the box and reports how it ended. After Freed the caller may still use its local box but
// must not touch a member of the dialog.
TCommonDialog::TModalEnd TCommonDialog::RunModal(QDialog& box)
{
    const rtl::TObjectId id = rtl::RegisterObject(this);
    open_ = true;
    const bool accepted = box.exec() == QDialog::Accepted;
    // exec runs an event loop in which other code may free this dialog. The id is a local
    // variable, so the lookup needs no member of the freed object.
    if (rtl::FindObject(id) != this)
        return TModalEnd::Freed;
    open_ = false;
    return accepted ? TModalEnd::Accepted : TModalEnd::Rejected;
}

// ---- open and save -------------------------------------------------------------------

TOpenDialog::TOpenDialog(rtl::TComponent* AOwner)
    : TCommonDialog(AOwner), files_(std::make_unique<rtl::TStringList>()),
      history_(std::make_unique<rtl::TStringList>())
{
}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return Run(false); }
bool TSaveDialog::Execute() { return Run(true); }

// Shared by the open and save dialogs. The fields change only after acceptance, so a cancelled box
// leaves the former names and filter index.
bool TOpenDialog::Run(bool save)
{
    const QString title = title_.empty() ? (save ? QStringLiteral("Save As") : QStringLiteral("Open")) : Q(title_);
    QFileDialog box(nullptr, title);
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a new name. For opening, ofAllowMultiSelect is tested first, and its mode
    // ExistingFiles already demands files that exist, so ofFileMustExist matters only for a single
    // file.
    if (save)
        box.setFileMode(QFileDialog::AnyFile);
    else if (options_ & Bit(ofAllowMultiSelect))
        box.setFileMode(QFileDialog::ExistingFiles);
    else
        box.setFileMode(options_ & Bit(ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Qt's option is the reverse of ofOverwritePrompt, hence the negation.
    box.setOption(QFileDialog::DontConfirmOverwrite, !(options_ & Bit(ofOverwritePrompt)));
    box.setOption(QFileDialog::DontResolveSymlinks, options_ & Bit(ofNoDereferenceLinks));
    box.setDefaultSuffix(Q(defaultExt_));
    const QString filters = Q(QtFileFilter(filter_));
    if (!filters.isEmpty())
        box.setNameFilter(filters);
    const QStringList names = box.nameFilters();
    // filterIndex_ counts from 1, so 2 selects names[1]. A value of 0 or beyond the list leaves
    // the box's own choice.
    if (filterIndex_ >= 1 && filterIndex_ <= names.size())
        box.selectNameFilter(names[filterIndex_ - 1]);
    QStringList history;
    for (int i = 0; i < history_->Count(); ++i)
        history << Q(history_->Get(i));
    box.setHistory(history);
    if (!initialDir_.empty())
        box.setDirectory(Q(initialDir_));
    if (!fileName_.empty())
        box.selectFile(Q(fileName_));

    // Freed also differs from Accepted, so this returns before any member is used.
    if (RunModal(box) != TModalEnd::Accepted || box.selectedFiles().isEmpty())
        return false;
    files_->Clear();
    for (const QString& f : box.selectedFiles())
        files_->Add(S(QFileInfo(f).absoluteFilePath()));
    fileName_ = files_->Get(0);
    // The list read before the box ran turns the chosen filter back into a number from 1. An
    // unknown filter keeps the old index.
    const qsizetype chosen = names.indexOf(box.selectedNameFilter());
    if (chosen >= 0)
        filterIndex_ = int32_t(chosen + 1);
    // Only the first file is judged. With the default txt, a.TXT counts as equal and a.log sets
    // the flag; without a default extension the flag is always cleared.
    const bool otherExtension =
        !defaultExt_.empty() && QFileInfo(Q(fileName_)).suffix().compare(Q(defaultExt_), Qt::CaseInsensitive) != 0;
    options_ = otherExtension ? options_ | Bit(ofExtensionDifferent) : options_ & ~Bit(ofExtensionDifferent);
    return true;
}

// ---- colour --------------------------------------------------------------------------

TColorDialog::TColorDialog(rtl::TComponent* AOwner)
    : TCommonDialog(AOwner), customColors_(std::make_unique<rtl::TStringList>())
{
}

TColorDialog::~TColorDialog() = default;

namespace {

constexpr int CustomColorCount = 16;

// Gives ColorA for 0 up to ColorP for 15, the keys in customColors_.
std::string CustomColorName(int i) { return std::string("Color") + char('A' + i); }

// Red sits in the lowest byte, the reverse of QRgb: 0xFF8040 gives red 0x40, green 0x80 and blue
// 0xFF. ToColorRef packs the bytes back in the same order.
QColor FromColorRef(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
uint32_t ToColorRef(const QColor& c) { return uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16; }

} // namespace

// Qt keeps the custom colours for the whole program, not per box, so this dialog's own set is
// loaded before the box opens and read back afterwards.
bool TColorDialog::Execute()
{
    for (int i = 0; i < CustomColorCount; ++i) {
        const std::string text = customColors_->Values(CustomColorName(i));
        uint32_t bgr = 0;
        // The whole text must be a hexadecimal number up to FFFFFF. FF80 is taken; an empty text,
        // FFx and 1000000 are skipped and leave Qt's slot as it is.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bgr, 16);
        if (!text.empty() && error == std::errc() && end == text.data() + text.size() && bgr <= 0xFFFFFF)
            QColorDialog::setCustomColor(i, FromColorRef(bgr));
    }
    QColorDialog box(platform::ColorToQColor(color_, platform::clBlack));
    box.setOption(QColorDialog::DontUseNativeDialog);
    const TModalEnd end = RunModal(box);
    // Freed is told apart from Rejected here, because the loop below writes customColors_ after a
    // cancel as well.
    if (end == TModalEnd::Freed)
        return false;
    if (end == TModalEnd::Accepted)
        color_ = TColor(ToColorRef(box.selectedColor()));
    for (int i = 0; i < CustomColorCount; ++i) {
        // ToColorRef never exceeds 0xFFFFFF, so six digits are the most that to_chars writes.
        char hex[8];
        const auto end = std::to_chars(hex, hex + sizeof hex, ToColorRef(QColorDialog::customColor(i)), 16).ptr;
        std::string text(hex, end);
        // Pads to six digits: pure red is 0xFF, so ff becomes 0000ff and then 0000FF. The min
        // keeps the unsigned subtraction from going below zero.
        text.insert(0, 6 - std::min<size_t>(6, text.size()), '0');
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(std::toupper(c)); });
        customColors_->SetValue(CustomColorName(i), text);
    }
    return end == TModalEnd::Accepted;
}

// ---- font ----------------------------------------------------------------------------

TFontDialog::TFontDialog(rtl::TComponent* AOwner) : TCommonDialog(AOwner), font_(std::make_unique<TFont>()) {}

TFontDialog::~TFontDialog() = default;

// Copies the settings into the dialog's own font; the caller keeps v.
void TFontDialog::SetFont(const TFont& v) { font_->Assign(v); }

bool TFontDialog::Execute()
{
    QFont initial(Q(font_->Name()));
    // Qt refuses point sizes of 0 and below, so the least size passed is 1.
    initial.setPointSize(std::max(1, font_->Size()));
    initial.setBold(font_->Style() & Bit(fsBold));
    initial.setItalic(font_->Style() & Bit(fsItalic));
    initial.setUnderline(font_->Style() & Bit(fsUnderline));
    initial.setStrikeOut(font_->Style() & Bit(fsStrikeOut));
    QFontDialog box(initial);
    QFontDialog::FontDialogOptions options = QFontDialog::DontUseNativeDialog;
    if (options_ & Bit(fdFixedPitchOnly))
        options |= QFontDialog::MonospacedFonts;
    // Both options lead to the same Qt filter, which shows scalable fonts.
    if (options_ & (Bit(fdScalableOnly) | Bit(fdTrueTypeOnly)))
        options |= QFontDialog::ScalableFonts;
    box.setOptions(options);
    if (RunModal(box) != TModalEnd::Accepted)
        return false;
    const QFont f = box.selectedFont();
    // pointSize is -1 for a font whose size was given in pixels; the former size is kept then.
    int size = f.pointSize() > 0 ? f.pointSize() : font_->Size();
    // clamp needs a lower bound that is not above the upper one. With a minimum of 20 and a
    // maximum of 12 the bounds become 12 and 12; with 8 and 24, a size of 40 becomes 24. A maximum
    // of 0 means no limit.
    if ((options_ & Bit(fdLimitSize)) && maxFontSize_ > 0)
        size = std::clamp(size, std::min(minFontSize_, maxFontSize_), maxFontSize_);
    font_->SetName(S(f.family()));
    font_->SetSize(size);
    // Built up from 0, so that styles switched off in the box disappear.
    uint32_t style = 0;
    if (f.bold())
        style |= Bit(fsBold);
    if (f.italic())
        style |= Bit(fsItalic);
    if (f.underline())
        style |= Bit(fsUnderline);
    if (f.strikeOut())
        style |= Bit(fsStrikeOut);
    font_->SetStyle(style);
    return true;
}

// ---- printing ------------------------------------------------------------------------

bool TPrinterSetupDialog::Execute()
{
    // The box edits the shared printer itself, so there are no fields to copy back, and
    // TPrintDialog starts from the same page setup.
    QPageSetupDialog box(&LibraryPrinter());
    return RunModal(box) == TModalEnd::Accepted;
}

// Puts the fields on the shared printer, lets the box change them there and reads them back only
// after acceptance.
bool TPrintDialog::Execute()
{
    QPrinter& printer = LibraryPrinter();
    printer.setCollateCopies(collate_);
    // A count of 0 or less becomes 1, and more than 9999 becomes 9999.
    printer.setCopyCount(std::clamp(copies_, 1, 9999));
    QPrintDialog box(&printer);
    QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintCollateCopies |
                                                       QAbstractPrintDialog::PrintShowPageSize;
    // Printing to a file is offered unless it is switched off, while page range and selection must
    // be switched on.
    if (!(options_ & Bit(poDisablePrintToFile)))
        options |= QAbstractPrintDialog::PrintToFile;
    if (options_ & Bit(poPageNums))
        options |= QAbstractPrintDialog::PrintPageRange;
    if (options_ & Bit(poSelection))
        options |= QAbstractPrintDialog::PrintSelection;
    box.setOptions(options);
    // A negative or reversed range is not passed on, and the box then keeps its own limits.
    if (minPage_ >= 0 && minPage_ <= maxPage_)
        box.setMinMax(minPage_, maxPage_);
    if (fromPage_ > 0 && fromPage_ <= toPage_)
        printer.setFromTo(fromPage_, toPage_);
    // Indexed by printRange_, so the order of the entries must match the numeric values of that
    // enumeration.
    static constexpr QAbstractPrintDialog::PrintRange Ranges[] = {
        QAbstractPrintDialog::AllPages, QAbstractPrintDialog::Selection, QAbstractPrintDialog::PageRange};
    box.setPrintRange(Ranges[printRange_]);
    if (RunModal(box) != TModalEnd::Accepted)
        return false;
    collate_ = printer.collateCopies();
    copies_ = printer.copyCount();
    // Qt reports page 0 when no range is set; the earlier fields are kept in that case.
    if (printer.fromPage() > 0) {
        fromPage_ = printer.fromPage();
        toPage_ = printer.toPage();
    }
    switch (box.printRange()) {
    case QAbstractPrintDialog::Selection: printRange_ = prSelection; break;
    case QAbstractPrintDialog::PageRange: printRange_ = prPageNums; break;
    default: printRange_ = prAllPages; break;
    }
    // Qt has no separate flag here; a file name on the printer means output to a file.
    printToFile_ = !printer.outputFileName().isEmpty();
    return true;
}

// ---- find and replace ----------------------------------------------------------------

TFindDialog::TFindDialog(rtl::TComponent* AOwner) : TCommonDialog(AOwner) {}

TFindDialog::~TFindDialog()
{
    // The window may be in one of its own signals (a handler freed the dialog).
    if (form_) {
        // Hidden at once, since deleteLater waits for the event loop to delete the window.
        form_->hide();
        form_->deleteLater();
    }
}

rtl::TPropertyTable TFindDialog::PublishedProperties()
{
    // The published value is the method object, which SetOnFindMethod takes and OnFindMethod
    // returns.
    static const rtl::TPropInfo props[] = {
        {"OnFind", rtl::TTypeKind::tkMethod, "TNotifyEvent",
         [](const rtl::TObject* self, rtl::TPropValue& v) { v.Object = static_cast<const TFindDialog*>(self)->OnFindMethod(); },
         [](rtl::TObject* self, const rtl::TPropValue& v) { static_cast<TFindDialog*>(self)->SetOnFindMethod(v.Object); }},
    };
    return props;
}

rtl::TPropertyTable TReplaceDialog::PublishedProperties()
{
    // This table lists OnReplace alone; OnFind stands in the table of TFindDialog.
    static const rtl::TPropInfo props[] = {
        {"OnReplace", rtl::TTypeKind::tkMethod, "TNotifyEvent",
         [](const rtl::TObject* self, rtl::TPropValue& v) {
             v.Object = static_cast<const TReplaceDialog*>(self)->OnReplaceMethod();
         },
         [](rtl::TObject* self, const rtl::TPropValue& v) {
             static_cast<TReplaceDialog*>(self)->SetOnReplaceMethod(v.Object);
         }},
    };
    return props;
}

// Keeps two things in step: the id, from which MethodOf reads the object back, and the callable
// that the buttons fire. Null clears both.
void TFindDialog::SetMethod(rtl::TNotifyEvent& event, rtl::TObjectId& id, rtl::TObject* method)
{
    id = method ? rtl::RegisterObject(method) : 0;
    if (!method) {
        event = nullptr;
        return;
    }
    // Looked up by id at each press: a freed method object is never called.
    event = [id](rtl::TObject* sender) {
        if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(rtl::FindObject(id)))
            m->Notify(sender);
    };
}

rtl::TObject* TFindDialog::MethodOf(const rtl::TNotifyEvent& event, rtl::TObjectId id)
{
    // Both are needed: an event that was cleared directly may leave its id behind, and then there
    // is no method to report.
    return event && id ? rtl::FindObject(id) : nullptr;
}

// Returns at once with the window open; the user's input arrives later through OnFind and
// OnReplace.
bool TFindDialog::Execute()
{
    // Kept above the window that was active, and gone with it.
    if (!form_)
        form_ = new TFindForm(*this, Replacing(), QApplication::activeWindow());
    // The fields are loaded only into a hidden form. A second Execute on a visible one just brings
    // it to the front and keeps what the user has typed.
    if (!form_->isVisible()) {
        form_->Load(findText_, replaceText_, options_);
        // A negative coordinate means that no position was set, and the window is then not moved.
        if (position_.x() >= 0 && position_.y() >= 0)
            form_->move(position_);
    }
    form_->show();
    form_->raise();
    form_->activateWindow();
    open_ = true;
    return true;
}

// Runs on a direct call and also from the form's finished signal. The form is only hidden, so the
// next Execute uses it again.
void TFindDialog::CloseDialog()
{
    if (form_)
        form_->hide();
    open_ = false;
}

QPoint TFindDialog::Position() const { return form_ && form_->isVisible() ? form_->pos() : position_; }

// A hidden form is not moved now; Execute places it from position_ when it is shown.
void TFindDialog::SetPosition(QPoint p)
{
    position_ = p;
    if (form_ && form_->isVisible())
        form_->move(p);
}

void TFindDialog::SetFindText(const std::string& v)
{
    // The same limit is set on the form's edit fields.
    findText_ = v.substr(0, MaxDialogText);
    if (form_)
        form_->FindEdit->setText(Q(findText_));
}

void TReplaceDialog::SetReplaceText(const std::string& v)
{
    replaceText_ = v.substr(0, MaxDialogText);
    // ReplaceEdit exists only on a form built for replacing, so it is tested as well as the form.
    if (Form() && Form()->ReplaceEdit)
        Form()->ReplaceEdit->setText(Q(replaceText_));
}

// Copies the widgets back into the fields, the reverse of Load. A form without the Direction group
// leaves the frDown bit as it was.
void TFindDialog::ReadForm()
{
    if (!form_)
        return;
    findText_ = S(form_->FindEdit->text());
    if (form_->ReplaceEdit)
        replaceText_ = S(form_->ReplaceEdit->text());
    const auto flag = [this](TFindOption option, bool on) {
        options_ = on ? options_ | Bit(option) : options_ & ~Bit(option);
    };
    flag(frWholeWord, form_->WholeWord->isChecked());
    flag(frMatchCase, form_->MatchCase->isChecked());
    if (form_->Direction)
        flag(frDown, form_->DownButton->isChecked());
}

// The form is read first, so that the handler sees the current text and options. Nothing may
// follow Fire, because the handler may free the dialog.
void TFindDialog::Pressed(uint32_t action)
{
    ReadForm();
    // Just one action bit is set afterwards: Replace pressed after Find Next clears frFindNext and
    // sets frReplace, while the other options stay.
    options_ = (options_ & ~(Bit(frFindNext) | Bit(frReplace) | Bit(frReplaceAll))) | Bit(action);
    // Find Next fires OnFind in the replace dialog too; both replace actions share OnReplace and
    // are told apart by the bit in options_.
    if (action == frFindNext)
        Fire(OnFind);
    else if (auto* r = dynamic_cast<TReplaceDialog*>(this))
        Fire(r->OnReplace);
}

void TFindDialog::Fire(const rtl::TNotifyEvent& event)
{
    if (!event)
        return;
    auto handler = event;  // the handler may free the dialog or change its handler
    rtl::Application.Guard([&] { handler(this); });
}

// Builds either form of the window. Replacing adds a second field and two buttons and leaves out
// the Direction group; other methods tell the forms apart by testing those pointers. The dialog is
// remembered by id, not by address.
TFindForm::TFindForm(TFindDialog& owner, bool replacing, QWidget* parent)
    : QDialog(parent), owner_(rtl::RegisterObject(&owner))
{
    setWindowTitle(replacing ? QStringLiteral("Replace") : QStringLiteral("Find"));
    setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    auto* fields = new QGridLayout;
    const auto field = [&](const char* name, const QString& caption) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setMaxLength(MaxDialogText);
        auto* label = new QLabel(caption, this);
        // The buddy makes the letter marked with & in the label move the focus to the field.
        label->setBuddy(edit);
        // Each call takes a new row, so the order of the calls is the order on screen.
        const int row = fields->rowCount();
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
        return edit;
    };
    FindEdit = field("FindEdit", QStringLiteral("Fi&nd what:"));
    if (replacing)
        ReplaceEdit = field("ReplaceEdit", QStringLiteral("Re&place with:"));
    WholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    WholeWord->setObjectName("WholeWord");
    MatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    MatchCase->setObjectName("MatchCase");
    auto* checks = new QVBoxLayout;
    checks->addWidget(WholeWord);
    checks->addWidget(MatchCase);
    auto* lower = new QHBoxLayout;
    lower->addLayout(checks);
    if (!replacing) {
        Direction = new QGroupBox(QStringLiteral("Direction"), this);
        Direction->setObjectName("Direction");
        // Both radio buttons have the group box as parent, which makes them exclude each other.
        UpButton = new QRadioButton(QStringLiteral("&Up"), Direction);
        UpButton->setObjectName("UpButton");
        DownButton = new QRadioButton(QStringLiteral("&Down"), Direction);
        DownButton->setObjectName("DownButton");
        auto* directions = new QHBoxLayout(Direction);
        directions->addWidget(UpButton);
        directions->addWidget(DownButton);
        lower->addWidget(Direction);
    }
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(lower);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    FindButton = button("FindButton", QStringLiteral("&Find Next"));
    // The default button is pressed by Enter.
    FindButton->setDefault(true);
    if (replacing) {
        ReplaceButton = button("ReplaceButton", QStringLiteral("&Replace"));
        ReplaceAllButton = button("ReplaceAllButton", QStringLiteral("Replace &All"));
    }
    QPushButton* cancel = button("CancelButton", QStringLiteral("Cancel"));
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);

    // The dialog is looked up by id on each press: a handler may free it.
    const auto press = [this](uint32_t action) {
        // action is captured by value, as the argument of press no longer exists when the button
        // is clicked.
        return [this, action] {
            if (auto* d = dynamic_cast<TFindDialog*>(rtl::FindObject(owner_)))
                d->Pressed(action);
        };
    };
    connect(FindButton, &QPushButton::clicked, this, press(frFindNext));
    if (replacing) {
        connect(ReplaceButton, &QPushButton::clicked, this, press(frReplace));
        connect(ReplaceAllButton, &QPushButton::clicked, this, press(frReplaceAll));
    }
    // reject ends in the finished signal, so Cancel reaches CloseDialog by the same way as the
    // Escape key.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // There is nothing to find without a text. ReplaceAllButton is made together with
    // ReplaceButton, so one test covers both.
    connect(FindEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        FindButton->setEnabled(!text.isEmpty());
        if (ReplaceButton) {
            ReplaceButton->setEnabled(!text.isEmpty());
            ReplaceAllButton->setEnabled(!text.isEmpty());
        }
    });
    connect(this, &QDialog::finished, this, [this] {
        if (auto* d = dynamic_cast<TFindDialog*>(rtl::FindObject(owner_)))
            d->CloseDialog();
    });
    setMinimumWidth(380);
}

void TFindForm::Load(const std::string& findText, const std::string& replaceText, uint32_t options)
{
    const auto has = [options](TFindOption o) { return (options & Bit(o)) != 0; };
    FindEdit->setText(Q(findText));
    FindEdit->selectAll();
    // Set here as well, since textChanged is not sent when the text stays the same, as with an
    // empty text in a new form.
    FindButton->setEnabled(!findText.empty());
    if (ReplaceEdit) {
        ReplaceEdit->setText(Q(replaceText));
        ReplaceButton->setEnabled(!findText.empty());
        ReplaceAllButton->setEnabled(!findText.empty());
    }
    // The check boxes are set even if hidden or disabled, because ReadForm reads them back and
    // would otherwise lose their bits.
    WholeWord->setChecked(has(frWholeWord));
    WholeWord->setVisible(!has(frHideWholeWord));
    WholeWord->setEnabled(!has(frDisableWholeWord));
    MatchCase->setChecked(has(frMatchCase));
    MatchCase->setVisible(!has(frHideMatchCase));
    MatchCase->setEnabled(!has(frDisableMatchCase));
    // Checking one radio button unchecks the other, so only the chosen one is set.
    if (Direction) {
        (has(frDown) ? DownButton : UpButton)->setChecked(true);
        Direction->setVisible(!has(frHideUpDown));
        Direction->setEnabled(!has(frDisableUpDown));
    }
    FindEdit->setFocus();
}

// ---- message and input boxes ---------------------------------------------------------

int MessageDlgPosHelp(const std::string& Msg, int DlgType, uint32_t Buttons, int HelpCtx, int X, int Y,
                      const std::string& HelpFileName)
{
    // The mask has one bit per button kind and drops bits above them; a count of 3 would give the
    // mask 7.
    return ExtMessageDlgPosHelp(Msg, TMsgDlgType(DlgType), TMsgDlgButtons(Buttons & ((1u << MsgDlgBtnCount) - 1)),
                                TMsgDlgStruct(), HelpCtx, X, Y, HelpFileName);
}

int MessageDlg(const std::string& Msg, int DlgType, uint32_t Buttons, int HelpCtx)
{
    return MessageDlgPosHelp(Msg, DlgType, Buttons, HelpCtx, -1, -1, std::string());
}

void ShowMessagePos(const std::string& Msg, int X, int Y)
{
    // The box has an OK button only, and its result is ignored.
    MessageDlgPosHelp(Msg, mtCustom, MsgBtn(mbOK), 0, X, Y, std::string());
}

void ShowMessage(const std::string& Msg) { ShowMessagePos(Msg, -1, -1); }

// Value is both the initial text and the result. It changes only after acceptance, so a false
// result leaves it as it was.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value)
{
    QInputDialog box;
    box.setWindowTitle(Q(ACaption));
    box.setLabelText(Q(APrompt));
    box.setTextValue(Q(Value));
    box.setWindowModality(Qt::ApplicationModal);
    // Widens the box to at least 320 pixels and keeps the height that Qt suggests.
    box.resize(std::max(box.sizeHint().width(), 320), box.sizeHint().height());
    if (box.exec() != QDialog::Accepted)
        return false;
    Value = S(box.textValue());
    return true;
}

// A cancel gives ADefault, so the caller cannot tell it from accepting the default unchanged;
// InputQuery makes that difference.
std::string InputBox(const std::string& ACaption, const std::string& APrompt, const std::string& ADefault)
{
    std::string value = ADefault;
    return InputQuery(ACaption, APrompt, value) ? value : ADefault;
}

} // namespace vcl
