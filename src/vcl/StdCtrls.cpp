/*
 * Implements the standard controls on top of Qt widgets. Calls from the program go through a
 * control's methods to its widget, while the widget's signals come back through FromWidget, which
 * looks the control up by its id and then fires the event slots. Lists of lines or items are
 * TControlStrings, which hold no text themselves and forward each operation to the control as a
 * TStringsSite. Owner-drawn lists are painted and measured by a delegate that calls the control's
 * TItemsSite. Event handlers may destroy the control they are called for, so code that goes on
 * after a handler often checks by id that the control still lives.
 */
#include "vcl/StdCtrls.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/ControlSupport.h"

namespace vcl {

namespace {

using namespace support;
using rtl::FromQString;
using rtl::ToQString;

// The length of a memo's text in characters, a line break (CR LF in its
// Text) counting two and a surrogate pair one.
int32_t TextLength(const QString& text)
{
    // A UCS-4 string has one element per character, so a surrogate pair counts one; each '\n' is
    // added once more for the CR. "a\nb" gives 3 + 1 = 4.
    return int32_t(text.toUcs4().size() + text.count('\n'));
}

// How much of the start of Text fits in Room characters (counted as
// TextLength does), never half a surrogate pair.
qsizetype FittingLength(const QString& text, int32_t room)
{
    // Stops at the first character that does not fit, even if a later, cheaper one would. For
    // "ab\nc" and a room of 3, a and b leave 1, the line break costs 2, and the result is 2.
    qsizetype n = 0;
    while (n < text.size()) {
        // A pair is taken as one step of two units; a high surrogate at the very end of the text
        // has no partner and is taken alone.
        const qsizetype width = text[n].isHighSurrogate() && n + 1 < text.size() ? 2 : 1;
        const int32_t cost = TextLength(text.mid(n, width));
        if (cost > room)
            break;
        room -= cost;
        n += width;
    }
    return n;
}

// An edit's input that comes by no key (an input method's text, a drop)
// and would pass MaxLength is refused, counted by character; what the
// program sets is not validated.
class TLengthValidator : public QValidator {
public:
    // The parent is the line edit, which thereby owns the validator and deletes it with itself.
    explicit TLengthValidator(QObject* parent) : QValidator(parent) {}
    // In characters as TextLength counts them; 0 means no limit.
    int32_t Limit = 0;
    State validate(QString& input, int&) const override
    {
        // Invalid makes the line edit drop the input. Intermediate is not used, since it would let
        // the text through.
        return Limit > 0 && TextLength(input) > Limit ? Invalid : Acceptable;
    }
};

// Runs F on the control of Id, from a widget's signal: counted as a
// dispatch, inside the application's guard, nothing when it is gone.
template <class T, class F>
void FromWidget(rtl::TObjectId id, F&& f)
{
    // Signal handlers hold an id and not a pointer, because a signal may come when the control is
    // already gone; the lookup below then finds nothing and f is not run.
    TDispatchScope scope;
    rtl::Application.Guard([&] {
        if (T* c = Live<T>(id))
            f(*c);
    });
}

Qt::Alignment HorizontalOf(TAlignment a)
{
    // Values other than right and centre are shown on the left.
    switch (a) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

// A caption as shown: with accelerators, "&" marks the next character
// and "&&" stands for one ampersand; without, the text stands as it is.
QString Shown(const std::string& caption, bool accel)
{
    // With accelerators "&File" gives "File" and "A&&B" gives "A&B". The character after an "&" is
    // taken unread, which is how the second ampersand survives; a single "&" at the end is
    // dropped.
    const QString text = ToQString(caption);
    if (!accel)
        return text;
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        else if (text[i] == '&')
            continue;
        shown += text[i];
    }
    return shown;
}

// The selection calls of a one-line edit, shared by edits and combo boxes;
// no edit answers 0 and "" and changes nothing.
int32_t LineSelStart(const QLineEdit* l)
{
    // Without a selection the start is the cursor's place, so reading and then setting SelStart
    // leaves the cursor where it was.
    if (!l)
        return 0;
    return l->hasSelectedText() ? l->selectionStart() : l->cursorPosition();
}
void LineSetSelStart(QLineEdit* l, int32_t v)
{
    // Setting the cursor also drops the selection. Values outside the text go to its nearer end.
    if (l)
        l->setCursorPosition(std::clamp(v, 0, int32_t(l->text().size())));
}
int32_t LineSelLength(const QLineEdit* l) { return l ? int32_t(l->selectionLength()) : 0; }
void LineSetSelLength(QLineEdit* l, int32_t v)
{
    if (!l)
        return;
    // The start is kept and the length cut at the end of the text: in "hello" with the start at 3,
    // a length of 10 becomes 2. A negative length becomes 0.
    const int start = LineSelStart(l);
    l->setSelection(start, std::clamp(v, 0, int32_t(l->text().size()) - start));
}
std::string LineSelText(const QLineEdit* l) { return l ? FromQString(l->selectedText()) : std::string(); }
void LineSetSelText(QLineEdit* l, const std::string& v)
{
    // QLineEdit::insert replaces the selected text, or inserts at the cursor when nothing is
    // selected.
    if (l)
        l->insert(ToQString(v));
}

// An object kept by an item: its id in the item's user data.
QVariant ObjectData(rtl::TObject* obj) { return obj ? QVariant(rtl::RegisterObject(obj)) : QVariant(); }
// An item without an object carries an invalid variant, which reads back as null. Storing the id
// and not the pointer means the object is looked up afresh at each read.
rtl::TObject* DataObject(const QVariant& v) { return v.isValid() ? rtl::FindObject(v.toInt()) : nullptr; }

// Draws and measures the items of an owner-drawn list through its control.
class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
    // The view or combo box is the parent and deletes the delegate; the control is known only by
    // its id, as the two may not end at the same moment.
    TOwnerDrawDelegate(rtl::TObjectId id, QObject* parent) : QStyledItemDelegate(parent), id_(id) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A control that is gone, or is not owner-drawn at present, gets Qt's normal painting. The
        // delegate can therefore stay installed whatever the style is.
        TControl* c = Live<TControl>(id_);
        auto* site = dynamic_cast<TItemsSite*>(c);
        if (!site || !site->OwnerDrawn()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const QRect r = option.rect;
        // The state is a set with one bit per od value, built from the flags Qt passes for this
        // item.
        TOwnerDrawState state = 0;
        if (option.state & QStyle::State_Selected)
            state |= 1u << odSelected;
        if (!(option.state & QStyle::State_Enabled))
            state |= 1u << odDisabled;
        if (option.state & QStyle::State_HasFocus)
            state |= 1u << odFocused;
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            TControl* self = Live<TControl>(id_);
            if (!self)
                return;
            TCanvas& canvas = site->ItemCanvas();
            TPaintScope hold;
            // The painter belongs to the view, which goes on to paint other items with it, so what
            // the handler changes has to be undone.
            painter->save();
            canvas.BeginPaintEvent(painter);
            struct End {
                TCanvas& Canvas;
                QPainter* Painter;
                // Done in a destructor so that the canvas lets go of the painter and the painter's
                // state is restored even when the handler throws. The canvas must let go first,
                // while the painter is still as it was during drawing.
                ~End()
                {
                    Canvas.EndPaintEvent();
                    Painter->restore();
                }
            } end{canvas, painter};
            // QRect's right() and bottom() are the last pixels inside, while TControlRect excludes
            // its right and bottom edges: a left of 0 and a width of 10 give right() 9, passed on
            // as 10.
            site->DrawItem(*self, canvas, index.row(), {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, state);
        });
    }

    // The width stays Qt's; just the height is the control's. Fixed styles use ItemHeight,
    // variable ones ask the control for each item.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        TControl* c = Live<TControl>(id_);
        auto* site = dynamic_cast<TItemsSite*>(c);
        if (!site || !site->OwnerDrawn())
            return size;
        int32_t height = site->ItemHeight();
        if (site->VariableHeight()) {
            TDispatchScope scope;
            rtl::Application.Guard([&] {
                if (TControl* self = Live<TControl>(id_)) {
                    TPaintScope hold;
                    height = site->MeasureItem(*self, index.row());
                }
            });
        }
        // Keeps a height set by a handler within bounds before it reaches the view's layout; a
        // negative one becomes 0.
        size.setHeight(std::clamp(height, 0, 32767));
        return size;
    }

private:
    rtl::TObjectId id_;
};

// Notes a mouse release on a widget before the control's adaptor sees it,
// for the rest of that event: the widget's own signal then runs the click,
// once.
class TReleaseWatch : public QObject {
public:
    // The flag is a member of the control that installs the watch, which reads it in its Click.
    TReleaseWatch(QObject* parent, bool* flag) : QObject(parent), flag_(flag) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonRelease) {
            *flag_ = true;
            // The zero timer clears the flag when control returns to the event loop, after this
            // release has been dealt with. That covers a release that brings no click signal, for
            // instance outside a button. With this as context, the timer is dropped if the watch
            // is deleted first.
            QTimer::singleShot(0, this, [flag = flag_] { *flag = false; });
        }
        // The event is only noted and goes on to the widget and the other filters.
        return false;
    }

private:
    bool* flag_;
};


} // namespace

void FireNotifySlot(const TEventSlot& slot, rtl::TObject* Sender)
{
    // A slot that is empty or holds another kind of method gives null here, and nothing happens.
    if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(slot.Get()))
        m->Notify(Sender);
}

rtl::TPropertyTable JoinProperties(std::initializer_list<rtl::TPropertyTable> parts)
{
    // The joined tables live until the program ends. A deque does not move its elements when one
    // is added at the end, so a table handed out earlier stays valid while others are joined.
    static std::deque<std::vector<rtl::TPropInfo>> tables;
    // Properties keep the order of the parts, and a name found in two parts stands twice.
    std::vector<rtl::TPropInfo>& table = tables.emplace_back();
    for (const rtl::TPropertyTable& part : parts)
        table.insert(table.end(), part.begin(), part.end());
    return table;
}

// ---- TControlStrings ---------------------------------------------------------------

TControlStrings::TControlStrings(TControl* control) : control_(rtl::RegisterObject(control)) {}

// Looked up by id on each use, so the list can outlive its control: Control() is then null.
TControl* TControlStrings::Control() const { return Live<TControl>(control_); }
// A dynamic_cast from null gives null, so a control that is gone and one without lines look the
// same to the callers.
TStringsSite* TControlStrings::Site() const { return dynamic_cast<TStringsSite*>(Control()); }

// Has to leave by the exception of ListIndexError, since Get and GetObject use the site right
// after this call without testing it again.
void TControlStrings::CheckIndex(const TStringsSite* site, int Index) const
{
    if (!site || Index < 0 || Index >= site->SiteCount())
        ListIndexError(Index);
}

int TControlStrings::Count() const
{
    const TStringsSite* site = Site();
    // Without a control the list is empty. Reading an item then raises the index error, while the
    // methods that change the list do nothing.
    return site ? site->SiteCount() : 0;
}

std::string TControlStrings::Get(int Index) const
{
    const TStringsSite* site = Site();
    CheckIndex(site, Index);
    return site->SiteGet(Index);
}

// The missing site is tested before the index, so writing to the lines of a control that is gone
// is ignored and raises no index error.
void TControlStrings::Put(int Index, const std::string& S)
{
    TStringsSite* site = Site();
    if (!site)
        return;
    CheckIndex(site, Index);
    site->SitePut(Index, S);
}

rtl::TObject* TControlStrings::GetObject(int Index) const
{
    const TStringsSite* site = Site();
    CheckIndex(site, Index);
    return site->SiteObject(Index);
}

void TControlStrings::PutObject(int Index, rtl::TObject* AObject)
{
    TStringsSite* site = Site();
    if (!site)
        return;
    CheckIndex(site, Index);
    site->SitePutObject(Index, AObject);
}

void TControlStrings::Insert(int Index, const std::string& S)
{
    TStringsSite* site = Site();
    if (!site)
        return;
    // An Index equal to the count is allowed here, unlike in CheckIndex, and appends.
    if (Index < 0 || Index > site->SiteCount())
        ListIndexError(Index);
    // Tested before the widget is touched, so a full list stays as it was.
    if (site->SiteCount() >= MaxItems)
        throw rtl::EListError("Too many items in the list");
    site->SiteInsert(Index, S);
}

void TControlStrings::Delete(int Index)
{
    TStringsSite* site = Site();
    if (!site)
        return;
    CheckIndex(site, Index);
    site->SiteDelete(Index);
}

void TControlStrings::Clear()
{
    if (TStringsSite* site = Site())
        site->SiteClear();
}

// SiteSetText returns true when the control has taken the whole text itself, as a memo does;
// otherwise the base class sets the lines through this list.
void TControlStrings::SetText(const std::string& Value)
{
    TStringsSite* site = Site();
    if (!site || !site->SiteSetText(Value))
        rtl::TStrings::SetText(Value);
}

// ---- TCustomGroupBox ----------------------------------------------------------------

TCustomGroupBox::TCustomGroupBox(rtl::TComponent* AOwner) : TCustomControl(AOwner), box_(new QGroupBox(Widget()))
{
    // Qt leaves a child hidden that is added to a parent already visible, so it is shown
    // explicitly.
    box_->show();
}
TCustomGroupBox::~TCustomGroupBox() = default;

std::string TCustomGroupBox::Text() const { return FromQString(box_->title()); }
void TCustomGroupBox::SetText(const std::string& v)
{
    // The base class keeps its own record of the text; the title is set as well because Text()
    // reads it back from the box.
    TCustomControl::SetText(v);
    box_->setTitle(ToQString(v));
}
void TCustomGroupBox::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Uses the size the control has after the base call, not the arguments, in case the base class
    // took other values.
    box_->setGeometry(0, 0, Width(), Height());
}
QWidget* TCustomGroupBox::ChildHost() const { return box_; }

// ---- TCustomLabel -------------------------------------------------------------------

TCustomLabel::TCustomLabel(rtl::TComponent* AOwner) : TGraphicControl(AOwner), label_(new QLabel(Widget()))
{
    // Mouse events pass through the inner label to the widget beneath it, so the control gets
    // them.
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->show();
    // A label takes its parent's colour until it is given its own.
    SetParentColor(true);
    // A label that sizes itself fits its text again in a new font.
    Font().OnChange = [this, applyFont = Font().OnChange](rtl::TObject* sender) {
        // The handler set before this one was captured when the lambda was made. It runs first, so
        // that Apply measures the text with the changed font.
        applyFont(sender);
        Apply();
    };
    Apply();
}

// The text is stored by the base class and Apply then reads it, so the order of the two calls
// matters.
void TCustomLabel::SetText(const std::string& v)
{
    TGraphicControl::SetText(v);
    Apply();
}

// Must not call Apply: Apply calls SetBounds for a self-sizing label, and the two would call each
// other without end.
void TCustomLabel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    label_->setGeometry(0, 0, Width(), Height());
}

// Brings the inner label in line with the fields. The setters below change a field and call this,
// so a new property that affects the look belongs here.
void TCustomLabel::Apply()
{
    // Without this Qt guesses the format, and a caption with markup in it would be shown as rich
    // text and not as written.
    label_->setTextFormat(Qt::PlainText);
    label_->setText(Shown(Text(), showAccelChar_));
    label_->setWordWrap(wordWrap_);
    const Qt::Alignment vertical = layout_ == tlCenter ? Qt::AlignVCenter
                                   : layout_ == tlBottom ? Qt::AlignBottom
                                                         : Qt::AlignTop;
    label_->setAlignment(HorizontalOf(alignment_) | vertical);
    label_->setAutoFillBackground(false);
    if (autoSize_) {
        // With word wrap the width is given and the height follows from it; without, both come
        // from the text. A width of 0 is measured as 1, since no height can be derived for
        // nothing.
        const QSize hint = wordWrap_ ? QSize(Width(), label_->heightForWidth(std::max(1, Width())))
                                     : label_->sizeHint();
        SetBounds(Left(), Top(), hint.width(), hint.height());
    }
}

void TCustomLabel::SetAlignment(int32_t v)
{
    alignment_ = EnumIn(v, taCenter);
    Apply();
}
void TCustomLabel::SetAutoSize(bool v)
{
    autoSize_ = v;
    Apply();
}
void TCustomLabel::SetLayout(int32_t v)
{
    layout_ = EnumIn(v, tlBottom);
    Apply();
}
void TCustomLabel::SetWordWrap(bool v)
{
    wordWrap_ = v;
    Apply();
}
void TCustomLabel::SetShowAccelChar(bool v)
{
    showAccelChar_ = v;
    Apply();
}
void TCustomLabel::SetTransparent(bool v) { transparent_ = v; }
// Found by id, so null is returned once the linked control is gone; the id 0 stands for no link.
TWinControl* TCustomLabel::FocusControl() const { return Live<TWinControl>(focusControl_); }
void TCustomLabel::SetFocusControl(TWinControl* v) { focusControl_ = v ? rtl::RegisterObject(v) : 0; }

// ---- TCustomEdit --------------------------------------------------------------------

TCustomEdit::TCustomEdit(rtl::TComponent* AOwner) : TCustomEdit(AOwner, new QLineEdit)
{
    const rtl::TObjectId id = rtl::RegisterObject(this);
    // textChanged also comes when the program sets the text, so OnChange fires for both. The
    // widget is the context object, which ends the connection together with it.
    QObject::connect(Line(), &QLineEdit::textChanged, Line(), [id] {
        FromWidget<TCustomEdit>(id, [](TCustomEdit& e) { e.Changed(); });
    });
    SetTabStop(true);
}

// The shared base for edits on another widget, used by the memo. It connects no signal; the
// derived class has to do that for its own widget.
TCustomEdit::TCustomEdit(rtl::TComponent* AOwner, QWidget* widget) : TWinControl(AOwner, widget)
{
    SetColor(platform::clWindow);
}

// Null when the control is built on a widget other than a QLineEdit, such as a memo's. This is why
// the methods below test it each time and why the memo has its own versions of them.
QLineEdit* TCustomEdit::Line() const { return qobject_cast<QLineEdit*>(Widget()); }

void TCustomEdit::Changed() { FireNotifySlot(OnChange, this); }

std::string TCustomEdit::Text() const { return Line() ? FromQString(Line()->text()) : std::string(); }
void TCustomEdit::SetText(const std::string& v)
{
    // Counted in bytes of the string handed in, before any conversion, and raised before the
    // widget changes.
    if (v.size() > size_t(MaxText))
        throw rtl::EOutOfResources("Text too long");
    QString text = ToQString(v);
    // The case is changed before the text is cut, as capitals can be longer: with a MaxLength of
    // 6, "straße" becomes "STRASSE" with 7 characters and is then cut to "STRASS".
    if (charCase_ == ecUpperCase)
        text = text.toUpper();
    else if (charCase_ == ecLowerCase)
        text = text.toLower();
    if (QLineEdit* l = Line())
        l->setText(maxLength_ > 0 ? text.left(FittingLength(text, maxLength_)) : text);
}

void TCustomEdit::Clear() { SetText(""); }
void TCustomEdit::ClearSelection()
{
    // The test is needed because del() without a selection would delete the character after the
    // cursor.
    if (QLineEdit* l = Line(); l && l->hasSelectedText())
        l->del();
}
void TCustomEdit::CopyToClipboard()
{
    if (QLineEdit* l = Line())
        l->copy();
}
void TCustomEdit::CutToClipboard()
{
    if (QLineEdit* l = Line())
        l->cut();
}
void TCustomEdit::PasteFromClipboard()
{
    // Without a limit the widget's own paste does the work. With one, the text is fitted here, so
    // that the part with room goes in instead of the paste being refused as a whole.
    if (MaxLength() <= 0) {
        PasteAll();
        return;
    }
    if (ReadOnly())
        return;
    QString text = QGuiApplication::clipboard()->text();
    // CR LF must be replaced first, or it would turn into two line breaks. TextLength counts on a
    // single '\n' for each break.
    text.replace("\r\n", "\n").replace('\r', '\n');
    // When nothing fits, or the clipboard has no text, the selection stays; TypeText would
    // otherwise replace it with nothing.
    if (const qsizetype n = FittingLength(text, Room()); n > 0)
        TypeText(text.left(n));
}
void TCustomEdit::PasteAll()
{
    if (QLineEdit* l = Line())
        l->paste();
}
// This and the next two are the points where the memo puts in its own widget; Room and
// PasteFromClipboard work for both through them.
QString TCustomEdit::ShownText() const { return Line() ? Line()->text() : QString(); }
QString TCustomEdit::ShownSelection() const { return Line() ? Line()->selectedText() : QString(); }
void TCustomEdit::TypeText(const QString& text)
{
    if (QLineEdit* l = Line())
        l->insert(text);
}

// How many more characters may come in. The selection counts as free, since typing replaces it: a
// limit of 10 with 8 characters, 3 of them selected, leaves 10 - (8 - 3) = 5. It can be negative
// when the text is already over the limit.
int32_t TCustomEdit::Room() const
{
    if (MaxLength() <= 0)
        return INT32_MAX;
    return MaxLength() - (TextLength(ShownText()) - TextLength(ShownSelection()));
}

bool TCustomEdit::TakesTypedText(const std::string& Text)
{
    // A read-only edit answers true as well, because its widget refuses the text anyway.
    return MaxLength() <= 0 || ReadOnly() || Room() >= TextLength(ToQString(Text));
}

void TCustomEdit::KeyDown(uint16_t& Key, TShiftState Shift)
{
    // The base class goes first, so that a key handler may change or clear Key before it is looked
    // at here.
    TWinControl::KeyDown(Key, Shift);
    const bool ctrl = Shift & (1u << ssCtrl), shift = Shift & (1u << ssShift), alt = Shift & (1u << ssAlt);
    const bool paste = (Key == 'V' && ctrl && !alt && !shift) || (Key == 45 && shift && !ctrl && !alt);
    // Taken over only when there is a limit. Key is then set to 0 so that the widget does not
    // paste a second time.
    if (paste && MaxLength() > 0) {
        PasteFromClipboard();
        Key = 0;
    }
}

void TCustomEdit::KeyPress(char& Key)
{
    TWinControl::KeyPress(Key);
    // Control characters such as backspace pass even in a full edit, or its text could not be
    // deleted. The cast makes bytes above 127 count as typed where char is signed.
    const bool typed = uint8_t(Key) >= 32 && Key != 127;
    if (typed && MaxLength() > 0 && !ReadOnly() && Room() < 1)
        Key = 0;
}
void TCustomEdit::SelectAll()
{
    if (QLineEdit* l = Line())
        l->selectAll();
}
int32_t TCustomEdit::SelStart() const { return LineSelStart(Line()); }
void TCustomEdit::SetSelStart(int32_t v) { LineSetSelStart(Line(), v); }
int32_t TCustomEdit::SelLength() const { return LineSelLength(Line()); }
void TCustomEdit::SetSelLength(int32_t v) { LineSetSelLength(Line(), v); }
std::string TCustomEdit::SelText() const { return LineSelText(Line()); }
void TCustomEdit::SetSelText(const std::string& v) { LineSetSelText(Line(), v); }
int32_t TCustomEdit::GetSelTextBuf(char* Buffer, int32_t BufSize) const
{
    if (!Buffer || BufSize <= 0)
        return 0;
    const std::string text = SelText();
    // BufSize includes the ending zero. With "hello" selected and a BufSize of 4, "hel" and a zero
    // are written and 3 is returned. The count is in bytes.
    const size_t n = std::min(text.size(), size_t(BufSize - 1));
    std::memcpy(Buffer, text.data(), n);
    Buffer[n] = 0;
    return int32_t(n);
}
bool TCustomEdit::Modified() const { return Line() && Line()->isModified(); }
void TCustomEdit::SetModified(bool v)
{
    if (QLineEdit* l = Line())
        l->setModified(v);
}
bool TCustomEdit::ReadOnly() const { return Line() && Line()->isReadOnly(); }
void TCustomEdit::SetReadOnly(bool v)
{
    if (QLineEdit* l = Line())
        l->setReadOnly(v);
}
void TCustomEdit::SetMaxLength(int32_t v)
{
    // A negative limit becomes 0, no limit.
    maxLength_ = std::max(0, v);
    // The widget counts UTF-16 units; the limit is kept here by character.
    QLineEdit* l = Line();
    // With no line edit just the number is kept; a memo applies it when text is typed or pasted.
    if (!l)
        return;
    // Raises the widget's own limit out of the way, so that it does not stop a text of surrogate
    // pairs too early.
    l->setMaxLength(MaxText);
    // The validator made on the first call is used again later. None yet, or one of another class,
    // gives null here and a new one is set; the const_cast is needed as Qt hands its validator out
    // as const.
    auto* validator = dynamic_cast<TLengthValidator*>(const_cast<QValidator*>(l->validator()));
    if (!validator) {
        validator = new TLengthValidator(l);
        l->setValidator(validator);
    }
    validator->Limit = maxLength_;
    // A text already longer than the new limit is shortened at once, again without splitting a
    // surrogate pair.
    if (const QString text = l->text(); maxLength_ > 0 && TextLength(text) > maxLength_)
        l->setText(text.left(FittingLength(text, maxLength_)));
}
void TCustomEdit::SetCharCase(int32_t v)
{
    charCase_ = EnumIn(v, ecLowerCase);
    // Setting the text once more applies the new case to what a one-line edit already holds. Going
    // back to ecNormal does not restore capitals lost earlier.
    SetText(Text());
}
void TCustomEdit::SetPasswordChar(const std::string& v)
{
    // Just the first byte is kept. For the display it matters only whether there is one: the
    // masking character shown is the one Qt uses, and an empty or zero value shows the text.
    passwordChar_ = v.substr(0, 1);
    if (QLineEdit* l = Line())
        l->setEchoMode(passwordChar_.empty() || passwordChar_[0] == 0 ? QLineEdit::Normal : QLineEdit::Password);
}

// ---- TCustomMemo --------------------------------------------------------------------

TCustomMemo::TTextWidget TCustomMemo::PlainWidget() { return Over(new QPlainTextEdit); }

// The widget goes through Over, which pairs it with the functions that reach its document, cursor
// and clipboard. The memo's code uses those, so that a derived class can bring another text
// widget.
TCustomMemo::TCustomMemo(rtl::TComponent* AOwner) : TCustomMemo(AOwner, PlainWidget())
{
    // The cast holds because PlainWidget made the widget for this constructor. The settings apply
    // to a plain memo only; other widgets come in by the constructor below.
    auto* plain = static_cast<QPlainTextEdit*>(Widget());
    plain->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    plain->setTabChangesFocus(true);
}

TCustomMemo::TCustomMemo(rtl::TComponent* AOwner, const TTextWidget& widget)
    : TCustomEdit(AOwner, widget.Widget), text_(widget), lines_(std::make_unique<TControlStrings>(this))
{
    // Needed here because the edit's constructor taking a widget connects nothing, and a memo's
    // changes are signalled by its document.
    Connect();
    SetTabStop(true);
}

TCustomMemo::~TCustomMemo() = default;

void TCustomMemo::Connect()
{
    const rtl::TObjectId id = rtl::RegisterObject(this);
    QObject::connect(Document(), &QTextDocument::contentsChanged, Widget(), [id] {
        FromWidget<TCustomMemo>(id, [](TCustomMemo& m) { m.Changed(); });
    });
}

// The next three reach the widget through the functions kept in text_. Cursor() returns a copy, so
// a change to it shows in the widget only after SetCursor.
QTextDocument* TCustomMemo::Document() const { return text_.Document(text_.Widget); }
QTextCursor TCustomMemo::Cursor() const { return text_.Cursor(text_.Widget); }
void TCustomMemo::SetCursor(const QTextCursor& c) { text_.SetCursor(text_.Widget, c); }

std::string TCustomMemo::Text() const
{
    // Lines end in CR LF, as the library's memo gives them.
    return FromQString(Document()->toPlainText().replace("\n", "\r\n"));
}
void TCustomMemo::SetText(const std::string& v)
{
    if (v.size() > size_t(MaxText))
        throw rtl::EOutOfResources("Text too long");
    QString text = ToQString(v);
    // The document knows '\n' as its line break. CR LF is replaced before the single CR, so that
    // it does not become two breaks.
    text.replace("\r\n", "\n").replace('\r', '\n');
    Document()->setPlainText(text);
}
void TCustomMemo::Clear() { Document()->clear(); }
void TCustomMemo::CopyToClipboard() { text_.Copy(text_.Widget); }
void TCustomMemo::CutToClipboard() { text_.Cut(text_.Widget); }
void TCustomMemo::KeyPress(char& Key)
{
    // Enter arrives as '\r', below 32, so the base class does not count it as typed. A line break
    // takes two characters of the limit, hence the test for room of 2 below.
    TCustomEdit::KeyPress(Key);
    if (Key == '\r' && WantReturns() && MaxLength() > 0 && !ReadOnly() && Room() < 2)
        Key = 0;
}
QString TCustomMemo::ShownText() const { return Document()->toPlainText(); }
QString TCustomMemo::ShownSelection() const
{
    // Qt marks breaks inside a selection with special separator characters. They are turned into
    // '\n' so that TextLength counts them as two, as it does for the whole text.
    QString sel = Cursor().selectedText();
    return sel.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
}
void TCustomMemo::TypeText(const QString& text)
{
    // insertText replaces what the cursor has selected. The cursor has to be set again afterwards,
    // so that the widget's own ends up behind the new text.
    QTextCursor c = Cursor();
    c.insertText(text);
    SetCursor(c);
}
void TCustomMemo::PasteAll() { text_.Paste(text_.Widget); }
void TCustomMemo::SelectAll()
{
    QTextCursor c = Cursor();
    c.select(QTextCursor::Document);
    SetCursor(c);
}
int32_t TCustomMemo::SelStart() const { return int32_t(Cursor().selectionStart()); }
void TCustomMemo::SetSelStart(int32_t v)
{
    QTextCursor c = Cursor();
    // Qt's characterCount includes the separator that ends the last block, so "abc" counts 4 and
    // its last position is 3.
    c.setPosition(std::clamp(v, 0, int32_t(Document()->characterCount() - 1)));
    SetCursor(c);
}
int32_t TCustomMemo::SelLength() const
{
    const QTextCursor c = Cursor();
    return int32_t(c.selectionEnd() - c.selectionStart());
}
// Keeps the start and moves the end, stopping at the end of the text: in "hello" with the start at
// 3, a length of 10 ends at 5. A negative length selects nothing.
void TCustomMemo::SetSelLength(int32_t v)
{
    QTextCursor c = Cursor();
    const int start = c.selectionStart();
    // Setting the position without KeepAnchor puts the anchor there too; the second call then
    // spans the selection from it.
    c.setPosition(start);
    c.setPosition(std::clamp(start + std::max(0, v), start, int32_t(Document()->characterCount() - 1)),
                  QTextCursor::KeepAnchor);
    SetCursor(c);
}
std::string TCustomMemo::SelText() const
{
    QString s = Cursor().selectedText();
    // A selection is given out with CR LF line ends, as Text() gives them.
    s.replace(QChar::ParagraphSeparator, "\r\n").replace(QChar::LineSeparator, "\r\n");
    return FromQString(s);
}
void TCustomMemo::SetSelText(const std::string& v)
{
    QTextCursor c = Cursor();
    QString text = ToQString(v);
    // The same line-end rule as in SetText, so that the inserted text brings no stray CR into the
    // document.
    text.replace("\r\n", "\n").replace('\r', '\n');
    c.insertText(text);
    SetCursor(c);
}
bool TCustomMemo::Modified() const { return Document()->isModified(); }
void TCustomMemo::SetModified(bool v) { Document()->setModified(v); }
bool TCustomMemo::ReadOnly() const { return text_.ReadOnly(text_.Widget); }
void TCustomMemo::SetReadOnly(bool v) { text_.SetReadOnly(text_.Widget, v); }
void TCustomMemo::SetMaxLength(int32_t v) { TCustomEdit::SetMaxLength(v); }

void TCustomMemo::SetScrollBars(int32_t v)
{
    scrollBars_ = EnumIn(v, ssBoth);
    // The bars are either shown all the time or never; a widget that is no scroll area keeps just
    // the number.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(Widget())) {
        const bool h = scrollBars_ == ssHorizontal || scrollBars_ == ssBoth;
        const bool vert = scrollBars_ == ssVertical || scrollBars_ == ssBoth;
        area->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(vert ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    }
}
void TCustomMemo::SetWordWrap(bool v)
{
    wordWrap_ = v;
    // The current option is changed and set back, so that the alignment stored in it is kept;
    // SetAlignment does the same for the wrap mode.
    QTextOption option = Document()->defaultTextOption();
    option.setWrapMode(v ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    Document()->setDefaultTextOption(option);
    // A plain text widget has a wrap mode of its own besides the document's option, so both are
    // set.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget()))
        plain->setLineWrapMode(v ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TCustomMemo::SetWantTabs(bool v)
{
    wantTabs_ = v;
    // The two are opposites: a memo that wants tabs must not let Tab move the focus.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(Widget()))
        plain->setTabChangesFocus(!v);
}
void TCustomMemo::SetAlignment(int32_t v)
{
    alignment_ = EnumIn(v, taCenter);
    QTextOption option = Document()->defaultTextOption();
    option.setAlignment(HorizontalOf(alignment_));
    Document()->setDefaultTextOption(option);
}

// The lines are the document's blocks; an empty document has none.
int TCustomMemo::SiteCount() const
{
    const QTextDocument* d = Document();
    // Qt gives an empty document one empty block, which must not be reported as a line.
    return d->isEmpty() ? 0 : d->blockCount();
}
std::string TCustomMemo::SiteGet(int Index) const { return FromQString(Document()->findBlockByNumber(Index).text()); }
void TCustomMemo::SitePut(int Index, const std::string& S)
{
    // The cursor starts at the beginning of the line and selects to its end, without the break.
    // The new text replaces that selection and the line stays a line of its own.
    QTextCursor c(Document()->findBlockByNumber(Index));
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(ToQString(S));
}
void TCustomMemo::SiteInsert(int Index, const std::string& S)
{
    QTextDocument* d = Document();
    const QString text = ToQString(S);
    // The one empty block of an empty document takes the first line; adding a block here would
    // leave a blank line beside it.
    if (d->isEmpty()) {
        QTextCursor(d).insertText(text);
        return;
    }
    // One edit, so one change.
    QTextCursor c(d);
    // Inside the edit block text and line break count as one change, so OnChange fires once per
    // inserted line.
    c.beginEditBlock();
    // Appending opens a new block after the last one and fills it. Otherwise the text goes in at
    // the start of line Index, and the break after it pushes the old line down.
    if (Index >= d->blockCount()) {
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(text);
    } else {
        c.setPosition(d->findBlockByNumber(Index).position());
        c.insertText(text);
        c.insertBlock();
    }
    c.endEditBlock();
}
void TCustomMemo::SiteDelete(int Index)
{
    QTextDocument* d = Document();
    const QTextBlock block = d->findBlockByNumber(Index);
    QTextCursor c(block);
    // A line with another after it is removed up to the start of the next one, which takes its own
    // line break along.
    if (block.next().isValid()) {
        c.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else {
        // The last line takes the line break before it along.
        if (block.previous().isValid())
            c.setPosition(block.previous().position() + block.previous().length() - 1);
        c.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
}
void TCustomMemo::SiteClear() { Document()->clear(); }
bool TCustomMemo::SiteSetText(const std::string& S)
{
    // Each line ends in a line break; the last one opens no line of its own.
    size_t end = S.size();
    // One final LF and then one final CR are cut, so "a\r\nb\r\n" is set as "a\r\nb" and shows two
    // lines. A second break at the end stays and gives a blank line.
    if (end > 0 && S[end - 1] == '\n')
        --end;
    if (end > 0 && S[end - 1] == '\r')
        --end;
    SetText(S.substr(0, end));
    // Tells TControlStrings::SetText that the text is set, so that the base class does not add the
    // lines again.
    return true;
}

// ---- owner-drawn items ----------------------------------------------------------------

void TItemsSite::SetItemHeight(int32_t v)
{
    // Heights outside 1 to 255 are ignored without an error and the old one stays.
    if (v <= 0 || v > 255)
        return;
    itemHeight_ = v;
    HeightChanged();
}

void TItemsSite::DrawItem(TControl& self, TCanvas& canvas, int32_t Index, const TControlRect& Rect,
                          TOwnerDrawState State)
{
    // The colours are chosen before the handler is called, so a handler can draw with them as they
    // are and need not look at the selected state itself.
    const bool selected = State & (1u << odSelected);
    canvas.Brush().SetColor(selected ? platform::clHighlight : platform::clWindow);
    canvas.Font().SetColor(selected ? platform::clHighlightText : platform::clWindowText);
    // A handler draws the whole item, background included; the fill and text below are the default
    // for when there is none.
    if (auto* m = dynamic_cast<TDrawItemMethod*>(OnDrawItem.Get())) {
        m->DrawItem(&self, Index, Rect, State);
        return;
    }
    canvas.FillRect({Rect.Left, Rect.Top, Rect.Right, Rect.Bottom});
    // SiteGet needs an index within the list.
    if (Index >= 0 && Index < SiteCount())
        canvas.TextOut(Rect.Left + 2, Rect.Top, SiteGet(Index));
}

int32_t TItemsSite::MeasureItem(TControl& self, int32_t Index)
{
    // The handler gets the common height as a start and may leave it; without a handler that
    // height is the answer.
    int32_t height = itemHeight_;
    if (auto* m = dynamic_cast<TMeasureItemMethod*>(OnMeasureItem.Get()))
        m->MeasureItem(&self, Index, height);
    return height;
}

// ---- TCustomComboBox --------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(rtl::TComponent* AOwner)
    : TCustomCombo(AOwner, new QComboBox),
      items_(std::make_unique<TControlStrings>(this)),
      canvas_(std::make_unique<TCanvas>())
{
    // The box starts out editable. NoInsert stops Qt from adding the typed text to the items when
    // Enter is pressed.
    QComboBox* combo = Combo();
    const rtl::TObjectId id = rtl::RegisterObject(this);
    combo->setItemDelegate(new TOwnerDrawDelegate(id, combo));
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setEditable(true);
    // Installed after the base constructor has run; Qt asks the filter installed last first, so
    // the release is noted before older filters see it.
    combo->installEventFilter(new TReleaseWatch(combo, &releasing_));
    QObject::connect(combo, &QComboBox::editTextChanged, combo, [id] {
        FromWidget<TCustomComboBox>(id, [](TCustomComboBox& c) { FireNotifySlot(c.OnChange, &c); });
    });
    QObject::connect(combo, &QComboBox::activated, combo, [id] {
        FromWidget<TCustomComboBox>(id, [](TCustomComboBox& c) {
            // The id is taken before Click, since the click handler may destroy the control and
            // nothing of c may be read afterwards without the check.
            const rtl::TObjectId self = rtl::FindLiveId(&c);
            c.TWinControl::Click();
            // In an editable box the new text has already fired OnChange through editTextChanged,
            // so it is fired here for list-only boxes alone.
            if (Live<TCustomComboBox>(self) && !c.Combo()->isEditable())
                FireNotifySlot(c.OnChange, &c);
        });
    });
    SetTabStop(true);
    SetColor(platform::clWindow);
}

TCustomComboBox::~TCustomComboBox() = default;

QComboBox* TCustomComboBox::Combo() const { return qobject_cast<QComboBox*>(Widget()); }

// While a mouse release is being handled the click is left out: choosing an item runs it through
// the activated signal, which calls TWinControl::Click directly. Otherwise one choice could click
// twice.
void TCustomComboBox::Click()
{
    if (!releasing_)
        TCustomCombo::Click();
}

std::string TCustomComboBox::Text() const { return Combo() ? FromQString(Combo()->currentText()) : std::string(); }
void TCustomComboBox::SetText(const std::string& v)
{
    QComboBox* c = Combo();
    if (!c)
        return;
    if (c->isEditable()) {
        c->setEditText(ToQString(v));
        return;
    }
    // A list-only box shows the text of an item or none.
    c->setCurrentIndex(c->findText(ToQString(v), Qt::MatchFixedString));
}
void TCustomComboBox::Clear()
{
    // SiteClear keeps the text being edited, so it is cleared here as a second step.
    SiteClear();
    if (QComboBox* c = Combo(); c && c->isEditable())
        c->clearEditText();
}
void TCustomComboBox::SelectAll()
{
    if (QComboBox* c = Combo(); c && c->lineEdit())
        c->lineEdit()->selectAll();
}
bool TCustomComboBox::DroppedDown() const { return Combo() && Combo()->view()->isVisible(); }
void TCustomComboBox::SetDroppedDown(bool v)
{
    QComboBox* c = Combo();
    if (!c || v == DroppedDown())
        return;
    // OnDropDown comes before the list opens, so that a handler can still fill the items to be
    // shown.
    if (v) {
        FireNotifySlot(OnDropDown, this);
        if (Combo())
            Combo()->showPopup();
    } else {
        c->hidePopup();
    }
}
int32_t TCustomComboBox::ItemIndex() const { return Combo() ? Combo()->currentIndex() : -1; }
void TCustomComboBox::SetItemIndex(int32_t v)
{
    // An index outside the list selects nothing, as -1 does.
    if (QComboBox* c = Combo())
        c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1);
}
QLineEdit* TCustomComboBox::Line() const { return Combo() ? Combo()->lineEdit() : nullptr; }
int32_t TCustomComboBox::SelStart() const { return LineSelStart(Line()); }
void TCustomComboBox::SetSelStart(int32_t v) { LineSetSelStart(Line(), v); }
int32_t TCustomComboBox::SelLength() const { return LineSelLength(Line()); }
void TCustomComboBox::SetSelLength(int32_t v) { LineSetSelLength(Line(), v); }
std::string TCustomComboBox::SelText() const { return LineSelText(Line()); }
void TCustomComboBox::SetSelText(const std::string& v) { LineSetSelText(Line(), v); }
void TCustomComboBox::SetStyle(int32_t v)
{
    style_ = EnumIn(v, csOwnerDrawVariable);
    // Both styles with an edit field are editable; the others are list-only. Qt removes the line
    // edit when the box stops being editable and makes a new one later, so the limit has to be set
    // again below.
    if (QComboBox* c = Combo())
        c->setEditable(style_ == csDropDown || style_ == csSimple);
    SetMaxLength(maxLength_);
}
void TCustomComboBox::SetSorted(bool v)
{
    // Switching sorting off leaves the items in the order they have.
    sorted_ = v;
    Sort();
}
// Does nothing unless sorting is on, so the methods that change items can call it each time.
void TCustomComboBox::Sort()
{
    if (QComboBox* c = Combo(); c && sorted_)
        c->model()->sort(0);
}
void TCustomComboBox::SetMaxLength(int32_t v)
{
    maxLength_ = std::max(0, v);
    // A list-only box has no line edit; the number is kept, and SetStyle applies it when the box
    // becomes editable.
    if (QLineEdit* l = Combo() ? Combo()->lineEdit() : nullptr)
        l->setMaxLength(maxLength_ > 0 ? maxLength_ : TCustomEdit::MaxText);
}
int32_t TCustomComboBox::DropDownCount() const { return Combo() ? Combo()->maxVisibleItems() : 8; }
void TCustomComboBox::SetDropDownCount(int32_t v)
{
    // Held between 1 and 100, without an error for other values.
    if (QComboBox* c = Combo())
        c->setMaxVisibleItems(std::clamp(v, 1, 100));
}

int TCustomComboBox::SiteCount() const { return Combo() ? Combo()->count() : 0; }
std::string TCustomComboBox::SiteGet(int Index) const { return FromQString(Combo()->itemText(Index)); }
void TCustomComboBox::SitePut(int Index, const std::string& S)
{
    Combo()->setItemText(Index, ToQString(S));
    // A changed text may belong in another place, so the item can have a new index after this.
    Sort();
}
// With sorting on, the item ends up where the order puts it, which need not be Index.
void TCustomComboBox::SiteInsert(int Index, const std::string& S)
{
    Combo()->insertItem(Index, ToQString(S));
    Sort();
}
void TCustomComboBox::SiteDelete(int Index) { Combo()->removeItem(Index); }
void TCustomComboBox::SiteClear()
{
    if (QComboBox* c = Combo()) {
        // QComboBox::clear also empties the edit field, so its text is saved and put back:
        // clearing the items must not lose what the user typed.
        const QString edit = c->isEditable() ? c->currentText() : QString();
        c->clear();
        if (c->isEditable())
            c->setEditText(edit);
    }
}
rtl::TObject* TCustomComboBox::SiteObject(int Index) const { return DataObject(Combo()->itemData(Index)); }
void TCustomComboBox::SitePutObject(int Index, rtl::TObject* AObject) { Combo()->setItemData(Index, ObjectData(AObject)); }

// ---- buttons ------------------------------------------------------------------------


TButtonControl::TButtonControl(rtl::TComponent* AOwner, QAbstractButton* button) : TWinControl(AOwner, button)
{
    // Marks mouse releases in releasing_, so that Click and Clicked can share one click between
    // them.
    button->installEventFilter(new TReleaseWatch(button, &releasing_));
    const rtl::TObjectId id = rtl::RegisterObject(this);
    QObject::connect(button, &QAbstractButton::clicked, button, [id] {
        FromWidget<TButtonControl>(id, [](TButtonControl& b) { b.Clicked(); });
    });
    SetTabStop(true);
}

QAbstractButton* TButtonControl::Button() const { return qobject_cast<QAbstractButton*>(Widget()); }
std::string TButtonControl::Text() const { return TWinControl::Text(); }
void TButtonControl::SetText(const std::string& v)
{
    TWinControl::SetText(v);
    if (QAbstractButton* b = Button())
        b->setText(ToQString(v));
}
// During a mouse release this does nothing, since the widget's clicked signal follows and Clicked
// runs the click. A release that does not click the button thus runs no handler.
void TButtonControl::Click()
{
    if (releasing_)
        return;
    TWinControl::Click();
}
void TButtonControl::Clicked()
{
    // Cleared before the handler runs, so that a handler calling Click on this button is not taken
    // for part of the release.
    releasing_ = false;
    TWinControl::Click();
}

TButton::TButton(rtl::TComponent* AOwner) : TButtonControl(AOwner, new QPushButton) {}

// For Enter the focused button, else the default one; for Escape the cancel
// one. Only a button the user could press counts.
TControl* DialogButton(QWidget* window, bool enter)
{
    const auto pressable = [](const QPushButton* b) { return b && b->isVisible() && b->isEnabled(); };
    // The focused button wins for Enter even if another one is the default. A focused widget that
    // is no TButton falls through to the search below.
    if (auto* focused = qobject_cast<QPushButton*>(window->focusWidget()); enter && pressable(focused))
        if (auto* button = dynamic_cast<TButton*>(ControlOfWidget(focused)))
            return button;
    // The first match in Qt's child order is taken, so with two default buttons that order
    // decides. Null means that no button answers the key.
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (auto* button = dynamic_cast<TButton*>(ControlOfWidget(b));
            button && pressable(b) && (enter ? button->Default() : button->Cancel()))
            return button;
    return nullptr;
}

void TButton::Click()
{
    // The modal result is passed on before the click handler runs. During a mouse release it is
    // left to Clicked, so that it is passed just once per click.
    if (!Releasing())
        PassModalResult(*this, modalResult_);
    TButtonControl::Click();
}
void TButton::Clicked()
{
    PassModalResult(*this, modalResult_);
    // The base method calls TWinControl::Click and not TButton::Click, so the modal result is not
    // passed a second time.
    TButtonControl::Clicked();
}
void TButton::SetDefault(bool v)
{
    default_ = v;
    if (auto* b = qobject_cast<QPushButton*>(Button()))
        b->setDefault(v);
}

TCustomCheckBox::TCustomCheckBox(rtl::TComponent* AOwner) : TButtonControl(AOwner, new QCheckBox) {}
TCheckBoxState TCustomCheckBox::State() const
{
    auto* box = qobject_cast<QCheckBox*>(Button());
    if (!box)
        return cbUnchecked;
    switch (box->checkState()) {
    case Qt::Checked: return cbChecked;
    case Qt::PartiallyChecked: return cbGrayed;
    default: return cbUnchecked;
    }
}
void TCustomCheckBox::SetState(int32_t v)
{
    const TCheckBoxState state = EnumIn(v, cbGrayed);
    auto* box = qobject_cast<QCheckBox*>(Button());
    // Setting the state it already has runs no click.
    if (!box || state == State())
        return;
    // Grayed needs a box with three states. The setting remains, so AllowGrayed answers true from
    // then on.
    if (state == cbGrayed)
        box->setTristate(true);
    box->setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
    // A change by the program counts as a click too. Qt's clicked signal comes for the user's
    // clicks only, so it is run here; calling the base version goes past the release test in
    // TButtonControl::Click.
    TWinControl::Click();
}
bool TCustomCheckBox::AllowGrayed() const
{
    auto* box = qobject_cast<QCheckBox*>(Button());
    return box && box->isTristate();
}
void TCustomCheckBox::SetAllowGrayed(bool v)
{
    if (auto* box = qobject_cast<QCheckBox*>(Button()))
        box->setTristate(v);
}
void TCustomCheckBox::SetAlignment(int32_t v)
{
    alignment_ = EnumIn(v, taRightJustifyLR);
    // Reversing the layout direction puts the box to the right of its text.
    Widget()->setLayoutDirection(alignment_ == taLeftJustifyLR ? Qt::RightToLeft : Qt::LeftToRight);
}

TRadioButton::TRadioButton(rtl::TComponent* AOwner) : TButtonControl(AOwner, new QRadioButton) {}
bool TRadioButton::Checked() const { return Button() && Button()->isChecked(); }
void TRadioButton::SetChecked(bool v)
{
    QAbstractButton* b = Button();
    // No change, no click, as with the check box.
    if (!b || v == b->isChecked())
        return;
    if (!v) {
        // A radio button alone cannot uncheck itself in Qt.
        b->setAutoExclusive(false);
        // Unchecking ends without a click; only checking runs one. Exclusiveness is switched back
        // on right after, or the button would no longer work with its group.
        b->setChecked(false);
        b->setAutoExclusive(true);
        return;
    }
    // Qt unchecks the other exclusive buttons of the same parent as part of this call, before the
    // click handler runs.
    b->setChecked(true);
    TWinControl::Click();
}
void TRadioButton::SetAlignment(int32_t v)
{
    alignment_ = EnumIn(v, taRightJustifyLR);
    Widget()->setLayoutDirection(alignment_ == taLeftJustifyLR ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---- TCustomListBox -----------------------------------------------------------------

namespace {
// A list moved to another item with the keyboard clicks its list box.
class TListBoxWidget : public QListWidget {
public:
    // Set by the list box once its id is known; with 0 there is no control to click.
    rtl::TObjectId Control = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // The row is compared before and after Qt has handled the key, so a key that moves
        // nothing, such as Up on the first item, runs no click.
        const int before = currentRow();
        QListWidget::keyPressEvent(e);
        if (currentRow() != before)
            FromWidget<TCustomListBox>(Control, [](TCustomListBox& l) { l.TWinControl::Click(); });
    }
};
} // namespace

TCustomListBox::TCustomListBox(rtl::TComponent* AOwner)
    : TCustomMultiSelectListControl(AOwner, new TListBoxWidget),
      items_(std::make_unique<TControlStrings>(this)),
      canvas_(std::make_unique<TCanvas>())
{
    QListWidget* list = List();
    const rtl::TObjectId id = rtl::RegisterObject(this);
    list->setItemDelegate(new TOwnerDrawDelegate(id, list));
    // Items may differ in height with variable owner drawing, so the view must not take one item's
    // size for the rest.
    list->setUniformItemSizes(false);
    static_cast<TListBoxWidget*>(list)->Control = id;
    // Only a click on an item clicks the list box, the selection moved already.
    SetOwnClicks(true);
    QObject::connect(list, &QListWidget::itemClicked, list, [id] {
        // Calls the base Click directly, like the keyboard path above; both come when the current
        // item has already moved, so a handler reads the new ItemIndex.
        FromWidget<TCustomListBox>(id, [](TCustomListBox& l) { l.TWinControl::Click(); });
    });
    SetTabStop(true);
    SetColor(platform::clWindow);
}

TCustomListBox::~TCustomListBox() = default;

QListWidget* TCustomListBox::List() const { return qobject_cast<QListWidget*>(Widget()); }

void TCustomListBox::CheckIndex(int32_t Index) const
{
    // With no widget SiteCount is 0 and each index fails, so code after this check may use List()
    // without testing it.
    if (Index < 0 || Index >= SiteCount())
        ListIndexError(Index);
}

void TCustomListBox::Clear() { SiteClear(); }

int32_t TCustomListBox::ItemAtPos(TControlPoint Pos, bool Existing) const
{
    const QListWidget* l = List();
    if (!l)
        return -1;
    // The items lie in the viewport, which is set in by the frame, so the point is first moved
    // into the viewport's coordinates.
    const QPoint at = l->viewport()->mapFrom(l, QPoint(Pos.X, Pos.Y));
    const QModelIndex index = l->indexAt(at);
    if (index.isValid())
        return index.row();
    // Below the last item the answer is the count when Existing is false, the index at which a new
    // item would go.
    return Existing ? -1 : l->count();
}

TControlRect TCustomListBox::ItemRect(int32_t Index) const
{
    const QListWidget* l = List();
    if (!l || Index < 0 || Index >= l->count())
        return {};
    const QRect r = l->visualItemRect(l->item(Index));
    // Moved back from the viewport to the list box's coordinates, the reverse of ItemAtPos. An
    // item at (1, 1), 100 wide and 16 high, gives 1, 1, 101, 17, the last two lying just outside.
    const QPoint at = l->viewport()->mapTo(l, r.topLeft());
    return {at.x(), at.y(), at.x() + r.width(), at.y() + r.height()};
}

int32_t TCustomListBox::ItemIndex() const { return List() ? List()->currentRow() : -1; }
void TCustomListBox::SetItemIndex(int32_t v)
{
    QListWidget* l = List();
    if (!l)
        return;
    if (v < 0 || v >= l->count()) {
        l->setCurrentRow(-1);
        // With several items selected, taking away the current row does not unselect the others,
        // so the selection is cleared as well.
        l->clearSelection();
        return;
    }
    l->setCurrentRow(v);
}
int32_t TCustomListBox::SelCount() const
{
    // -1 says that there is no count, as the list allows one selection at most.
    if (!multiSelect_ || !List())
        return -1;
    return int32_t(List()->selectedItems().size());
}
bool TCustomListBox::Selected(int32_t Index) const
{
    CheckIndex(Index);
    return List()->item(Index)->isSelected();
}
void TCustomListBox::SetSelected(int32_t Index, bool v)
{
    CheckIndex(Index);
    QListWidget* l = List();
    if (!multiSelect_) {
        // One selection at most: selecting moves the current item.
        if (v)
            l->setCurrentRow(Index);
        else if (l->currentRow() == Index)
            SetItemIndex(-1);
        return;
    }
    l->item(Index)->setSelected(v);
}
int32_t TCustomListBox::TopIndex() const
{
    const QListWidget* l = List();
    if (!l || l->count() == 0)
        return 0;
    // The item under the viewport's top left corner is the first one shown; the point (1, 1) lies
    // just inside it. An empty place gives 0.
    const QModelIndex index = l->indexAt(QPoint(1, 1));
    return index.isValid() ? index.row() : 0;
}
void TCustomListBox::SetTopIndex(int32_t v)
{
    QListWidget* l = List();
    // An index outside the list is ignored. Near the end of the list Qt scrolls only as far as it
    // can, so TopIndex may then read lower than v.
    if (l && v >= 0 && v < l->count())
        l->scrollToItem(l->item(v), QAbstractItemView::PositionAtTop);
}
void TCustomListBox::SetStyle(int32_t v)
{
    style_ = EnumIn(v, lbOwnerDrawVariable);
    HeightChanged();
}
// Runs after a change of style or item height, since the view keeps the sizes it was given. The
// repaint is needed too: a new style can draw differently at the same size.
void TCustomListBox::HeightChanged()
{
    // The view asks the delegate again for every item's size.
    if (QListWidget* l = List()) {
        l->doItemsLayout();
        l->viewport()->update();
    }
}
void TCustomListBox::ApplySelectionMode()
{
    // ExtendedSelect counts only together with MultiSelect. Extended selection works with Shift
    // and Ctrl, the other kind switches an item at each click.
    if (QListWidget* l = List())
        l->setSelectionMode(!multiSelect_       ? QAbstractItemView::SingleSelection
                            : extendedSelect_ ? QAbstractItemView::ExtendedSelection
                                              : QAbstractItemView::MultiSelection);
}
void TCustomListBox::SetMultiSelect(bool v)
{
    multiSelect_ = v;
    ApplySelectionMode();
}
void TCustomListBox::SetExtendedSelect(bool v)
{
    extendedSelect_ = v;
    ApplySelectionMode();
}
void TCustomListBox::SetSorted(bool v)
{
    sorted_ = v;
    Sort();
}
void TCustomListBox::Sort()
{
    // Runs after each insertion and text change but does nothing while sorting is off.
    if (QListWidget* l = List(); l && sorted_)
        l->sortItems();
}
void TCustomListBox::SetColumns(int32_t v)
{
    columns_ = std::max(0, v);
    if (QListWidget* l = List()) {
        l->setFlow(columns_ > 0 ? QListView::TopToBottom : QListView::TopToBottom);
        l->setWrapping(columns_ > 0);
    }
}

int TCustomListBox::SiteCount() const { return List() ? List()->count() : 0; }
std::string TCustomListBox::SiteGet(int Index) const { return FromQString(List()->item(Index)->text()); }
void TCustomListBox::SitePut(int Index, const std::string& S)
{
    List()->item(Index)->setText(ToQString(S));
    Sort();
}
// With sorting on, the item moves to its place in the order at once, so it need not be found at
// Index afterwards.
void TCustomListBox::SiteInsert(int Index, const std::string& S)
{
    List()->insertItem(Index, ToQString(S));
    Sort();
}
// takeItem removes the item from the list and leaves it to the caller, hence the delete.
void TCustomListBox::SiteDelete(int Index) { delete List()->takeItem(Index); }
void TCustomListBox::SiteClear()
{
    if (QListWidget* l = List())
        l->clear();
}
rtl::TObject* TCustomListBox::SiteObject(int Index) const
{
    return DataObject(List()->item(Index)->data(Qt::UserRole));
}
void TCustomListBox::SitePutObject(int Index, rtl::TObject* AObject)
{
    // The object's id is kept in the item itself, so it moves along when the list is sorted.
    List()->item(Index)->setData(Qt::UserRole, ObjectData(AObject));
}

// ---- TScrollBar -----------------------------------------------------------------------

TScrollBar::TScrollBar(rtl::TComponent* AOwner) : TWinControl(AOwner, new QScrollBar(Qt::Horizontal))
{
    QScrollBar* bar = Bar();
    bar->setRange(0, 100);
    bar->setSingleStep(1);
    bar->setPageStep(1);
    const rtl::TObjectId id = rtl::RegisterObject(this);
    // Each action the user takes is a scroll code; the handler may move
    // the position it leads to.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [id](int action) {
        TScrollCode code;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
        case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
        case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
        case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
        case QAbstractSlider::SliderToMinimum: code = scTop; break;
        case QAbstractSlider::SliderToMaximum: code = scBottom; break;
        case QAbstractSlider::SliderMove: code = scTrack; break;
        default: return;
        }
        FromWidget<TScrollBar>(id, [code](TScrollBar& s) {
            // Notes a step that no sliderReleased will follow, so that EndSteps can send the
            // closing scEndScroll. Dragging sends it from the release signal instead.
            s.stepped_ = code != scTrack;
            int32_t pos = s.Bar()->sliderPosition();
            const rtl::TObjectId self = rtl::FindLiveId(&s);
            s.Scroll(code, pos);
            // With the slider going from 10 to 11 and the handler answering 15, it is set to 15,
            // held between Min and Max. The control is checked first, as the handler may have
            // destroyed it.
            if (Live<TScrollBar>(self) && pos != s.Bar()->sliderPosition())
                s.Bar()->setSliderPosition(std::clamp(pos, s.Min(), s.Max()));
        });
    });
    QObject::connect(bar, &QAbstractSlider::sliderReleased, bar, [id] {
        FromWidget<TScrollBar>(id, [](TScrollBar& s) {
            const rtl::TObjectId self = rtl::FindLiveId(&s);
            // Releasing the slider sends two codes: scPosition, whose handler may still move the
            // bar, then scEndScroll with the position that results. The position is read again
            // because the bar may have held it within its range.
            int32_t pos = s.Position();
            s.Scroll(scPosition, pos);
            if (!Live<TScrollBar>(self))
                return;
            s.SetPosition(pos);
            pos = s.Position();
            s.Scroll(scEndScroll, pos);
        });
    });
    QObject::connect(bar, &QAbstractSlider::valueChanged, bar, [id] {
        // Comes for moves by the user and by the program alike, when the value really changes.
        FromWidget<TScrollBar>(id, [](TScrollBar& s) { FireNotifySlot(s.OnChange, &s); });
    });
    SetTabStop(true);
}

QScrollBar* TScrollBar::Bar() const { return qobject_cast<QScrollBar*>(Widget()); }

void TScrollBar::EndSteps()
{
    // Reads and clears the mark in one go before the handler runs, so that one series of steps
    // ends once, even if the handler leads back here.
    if (!std::exchange(stepped_, false))
        return;
    int32_t pos = Position();
    Scroll(scEndScroll, pos);
}
void TScrollBar::KeyUp(uint16_t& Key, TShiftState Shift)
{
    // Taken before the base call, since a key or mouse handler may destroy the bar; stepped_ may
    // be read only if it still lives.
    const rtl::TObjectId self = rtl::FindLiveId(this);
    TWinControl::KeyUp(Key, Shift);
    if (Live<TScrollBar>(self))
        EndSteps();
}
void TScrollBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    const rtl::TObjectId self = rtl::FindLiveId(this);
    TWinControl::MouseUp(Button, Shift, X, Y);
    if (Live<TScrollBar>(self))
        EndSteps();
}

void TScrollBar::Scroll(TScrollCode ScrollCode, int32_t& ScrollPos)
{
    // Without a handler ScrollPos stays as it is, and the callers then move nothing.
    if (auto* m = dynamic_cast<TScrollMethod*>(OnScroll.Get()))
        m->Scroll(this, ScrollCode, ScrollPos);
}

void TScrollBar::SetParams(int32_t APosition, int32_t AMin, int32_t AMax)
{
    // Tested before the bar is touched, so a refused call changes nothing.
    if (AMax < AMin)
        throw EInvalidOperation("Scroll bar property out of range");
    if (QScrollBar* b = Bar()) {
        // The range comes first, because setValue holds the value within the range in force. Going
        // from 0..100 to 100..200 with position 150, the other order would stop at 100.
        b->setRange(AMin, AMax);
        b->setValue(std::clamp(APosition, AMin, AMax));
    }
}
int32_t TScrollBar::Position() const { return Bar() ? Bar()->value() : 0; }
int32_t TScrollBar::Min() const { return Bar() ? Bar()->minimum() : 0; }
int32_t TScrollBar::Max() const { return Bar() ? Bar()->maximum() : 0; }
int32_t TScrollBar::SmallChange() const { return Bar() ? Bar()->singleStep() : 1; }
void TScrollBar::SetSmallChange(int32_t v)
{
    if (QScrollBar* b = Bar())
        b->setSingleStep(std::max(0, v));
}
int32_t TScrollBar::LargeChange() const { return Bar() ? Bar()->pageStep() : 1; }
void TScrollBar::SetLargeChange(int32_t v)
{
    if (QScrollBar* b = Bar())
        b->setPageStep(std::max(0, v));
}
// The page may be as large as the number of positions: a range of 0 to 100 allows up to 101.
// Larger or negative sizes raise an exception, and the old one is kept.
void TScrollBar::SetPageSize(int32_t v)
{
    if (v < 0 || v > Max() - Min() + 1)
        throw EInvalidOperation("Scroll bar property out of range");
    pageSize_ = v;
}
void TScrollBar::SetKind(int32_t v)
{
    kind_ = EnumIn(v, sbVertical);
    if (QScrollBar* b = Bar())
        b->setOrientation(kind_ == sbVertical ? Qt::Vertical : Qt::Horizontal);
}

// ---- TCustomStaticText ------------------------------------------------------------------

TCustomStaticText::TCustomStaticText(rtl::TComponent* AOwner) : TWinControl(AOwner, new QLabel) { Apply(); }

void TCustomStaticText::SetText(const std::string& v)
{
    // Stored first, as Apply reads the text back through Text().
    TWinControl::SetText(v);
    Apply();
}
// Sets the whole look from the fields, as TCustomLabel::Apply does, but leaves the size alone. The
// setters below change their field and call this.
void TCustomStaticText::Apply()
{
    auto* label = qobject_cast<QLabel*>(Widget());
    if (!label)
        return;
    label->setTextFormat(Qt::PlainText);
    // Uses the same accelerator rule as the label, so "&Name" is shown as "Name" while
    // showAccelChar_ is on.
    label->setText(Shown(Text(), showAccelChar_));
    label->setAlignment(HorizontalOf(alignment_) | Qt::AlignTop);
    label->setFrameStyle(borderStyle_ == sbsNone     ? QFrame::NoFrame
                         : borderStyle_ == sbsSingle ? QFrame::Box | QFrame::Plain
                                                     : QFrame::Panel | QFrame::Sunken);
}
void TCustomStaticText::SetAlignment(int32_t v)
{
    alignment_ = EnumIn(v, taCenter);
    Apply();
}
void TCustomStaticText::SetBorderStyle(int32_t v)
{
    borderStyle_ = EnumIn(v, sbsSunken);
    Apply();
}
void TCustomStaticText::SetShowAccelChar(bool v)
{
    showAccelChar_ = v;
    Apply();
}

} // namespace vcl
