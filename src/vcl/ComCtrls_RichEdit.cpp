// The rich edit over a QTextEdit: its lines over the document's blocks,
// text attributes over character formats, paragraph attributes over block
// formats, search, protected text and printing to a PDF file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPdfWriter>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>

#include "rtl/Methods.h"
#include "rtl/Text.h"
#include "vcl/ComCtrlsRich_Props.h"

namespace vcl {

namespace {

// Character format properties of our own.
constexpr int ProtectedProperty = QTextFormat::UserProperty + 1;
// Kept beside Qt's own properties because QTextCharFormat has no field for it; merging and copying
// a format carry it along like the rest.
constexpr int CharsetProperty = QTextFormat::UserProperty + 2;
constexpr int PitchProperty = QTextFormat::UserProperty + 3;
// What Charset() reports for a format that holds no CharsetProperty.
constexpr int DefaultCharset = 1;
// Pixels per inch, set against 72 points per inch wherever sizes and heights are converted: 12
// points are 16 pixels.
constexpr int ScreenDpi = 96;

// Red goes in the low byte and blue in the third, so a colour of red 255, green 128, blue 0 gives
// 0x0080FF.
TColor ColorOf(const QColor& c) { return TColor(c.red() | (c.green() << 8) | (c.blue() << 16)); }

// The text edit of a rich edit: edits that touch protected text ask the
// rich edit (by id) first.
class TRichTextEdit : public QTextEdit {
public:
    // An id rather than a pointer, so it is looked up at the moment of each question. It stays 0
    // until the rich edit's constructor fills it in.
    rtl::TObjectId Owner = 0;
    // What the edit last made of its selection (for the clipboard or a
    // drag), while whoever took it keeps it.
    mutable QPointer<QMimeData> Made;

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        QMimeData* data = QTextEdit::createMimeDataFromSelection();
        // The caller takes ownership of the data. The QPointer turns null by itself once that
        // owner deletes it, so BeforeDestruction can compare it with the clipboard without holding
        // a dangling pointer.
        Made = data;
        return data;
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Changes() comes first, so arrow keys and other keys that edit nothing never raise the
        // question. A refused key is dropped here and does not reach QTextEdit.
        if (Changes(e) && !Allowed())
            return;
        QTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override
    {
        // A composition still in progress has an empty commit string and passes through; the
        // question is put when the composed text is about to enter the document.
        if (!e->commitString().isEmpty() && !Allowed())
            return;
        QTextEdit::inputMethodEvent(e);
    }
    // Pasted and dropped content both arrive here, including a paste started by code or from a
    // menu rather than by a key.
    void insertFromMimeData(const QMimeData* source) override
    {
        if (!Allowed())
            return;
        QTextEdit::insertFromMimeData(source);
    }

private:
    // Tells whether a key may alter the text. The standard shortcuts are matched as sequences, so
    // the platform's own bindings for them count too.
    static bool Changes(const QKeyEvent* e)
    {
        if (e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Undo) ||
            e->matches(QKeySequence::Redo))
            return true;
        // Backspace and Delete are tested by key code, so they count whatever text the event
        // carries.
        return !e->text().isEmpty() || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete;
    }
    // Passes the selection, or the caret as an empty range, to AllowChange. The answer starts as
    // true, so the edit goes ahead if the call never reaches a rich edit.
    bool Allowed()
    {
        const QTextCursor c = textCursor();
        bool allow = true;
        const int start = c.selectionStart(), end = c.selectionEnd();
        comctl::Dispatch<TCustomRichEdit>(Owner, [&](TCustomRichEdit& r) { allow = r.AllowChange(start, end); });
        return allow;
    }
};

// The cast is unchecked. It holds because the constructor hands a TRichTextEdit to the base class
// as the control's widget.
TRichTextEdit* EditorOf(const TCustomRichEdit& r) { return static_cast<TRichTextEdit*>(r.Widget()); }


QString& PrintFile()
{
    // Built on the first call and shared by all rich edits. Handing out a reference lets
    // SetPrintFileName assign to it directly.
    static QString file = QDir::temp().filePath(QStringLiteral("kelvarn-print.pdf"));
    return file;
}

} // namespace

std::string PrintFileName() { return rtl::FromQString(PrintFile()); }
void SetPrintFileName(const std::string& fileName) { PrintFile() = rtl::ToQString(fileName); }

// ---- the lines ------------------------------------------------------------------------

// The document's paragraphs as lines. Loading and saving carry the
// attributes as HTML unless the rich edit is set to plain text.
class TRichEditStrings : public rtl::TStrings {
    RTL_CLASS(TRichEditStrings, rtl::TStrings)
public:
    // The rich edit owns this object through lines_, so the plain pointer stays valid for as long
    // as the lines exist.
    explicit TRichEditStrings(TCustomRichEdit* edit) : edit_(edit) {}

    // Qt keeps one empty block even in an empty document, so its block count alone would report
    // one line where there is none.
    int Count() const override { return Doc()->isEmpty() ? 0 : Doc()->blockCount(); }
    std::string Get(int Index) const override { return rtl::FromQString(Block(Index).text()); }
    // Replaces the text of the block but not its separator, so the neighbouring lines stay apart.
    // A newline inside S splits the line into more blocks.
    void Put(int Index, const std::string& S) override
    {
        QTextCursor c(Block(Index));
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        c.insertText(rtl::ToQString(S));
    }
    void Insert(int Index, const std::string& S) override
    {
        // Taken before anything is inserted, since it picks the case below. Index may equal it,
        // which means append.
        const int count = Count();
        if (Index < 0 || Index > count)
            Error("List index out of bounds (%d)", Index);
        QTextCursor c(Doc());
        if (count == 0) {
            c.insertText(rtl::ToQString(S));
        } else if (Index == count) {
            c.movePosition(QTextCursor::End);
            c.insertBlock();
            c.insertText(rtl::ToQString(S));
        } else {
            // The new text goes in front of the old line and is then split off from it. With lines
            // "a" and "b", Insert(1, "x") first makes "xb", then "x" and "b".
            c.setPosition(Doc()->findBlockByNumber(Index).position());
            c.insertText(rtl::ToQString(S));
            c.insertBlock();
        }
    }
    // Removes the text together with one separator, so that no empty line stays behind. Which
    // separator is taken depends on where the line stands.
    void Delete(int Index) override
    {
        const QTextBlock b = Block(Index);
        QTextCursor c(b);
        c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        if (b.next().isValid()) {
            // One step past the end of the block takes in the separator, and the next line moves
            // up.
            c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        } else if (b.previous().isValid()) {
            // The last line has no separator to give up after it, so the one before it goes. With
            // "ab" and "cd", the blocks start at 0 and 3 and both have length 3; the selection
            // runs from 2 to 5 and leaves "ab". A sole line matches neither case and just loses
            // its text.
            c.setPosition(b.previous().position() + b.previous().length() - 1);
            c.setPosition(b.position() + b.length() - 1, QTextCursor::KeepAnchor);
        }
        c.removeSelectedText();
    }
    void Clear() override { Doc()->clear(); }
    void SetText(const std::string& Value) override
    {
        QString text = rtl::ToQString(Value);
        // A file of plain text loads as plain text, as the library's rich
        // edit takes a file that is not rich text.
        if (loading_ && !edit_->PlainText() && Qt::mightBeRichText(text)) {
            Doc()->setHtml(text);
            return;
        }
        // The pairs must go first; otherwise the next replacement would turn each "\r\n" into two
        // line breaks.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // A final line break ends the last line and does not start another: "a\nb\n" gives two
        // lines. One break is dropped, so "a\n\n" still keeps its empty second line.
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        Doc()->setPlainText(text);
    }
    void LoadFromStream(rtl::TStream& Stream) override
    {
        // Tells SetText that the text comes from a stream, the one case in which it may be read as
        // HTML. Text assigned directly is taken literally, tags included.
        loading_ = true;
        try {
            rtl::TStrings::LoadFromStream(Stream);
        } catch (...) {
            // Without this reset a failed load would leave the flag set, and a later plain
            // assignment could be parsed as HTML.
            loading_ = false;
            throw;
        }
        loading_ = false;
    }
    void SaveToStream(rtl::TStream& Stream) const override
    {
        if (edit_->PlainText()) {
            rtl::TStrings::SaveToStream(Stream);
            return;
        }
        // Written as UTF-8 without going through the base class, which handles the plain text case
        // above.
        const QByteArray html = Doc()->toHtml().toUtf8();
        Stream.WriteBuffer(html.constData(), html.size());
    }

private:
    // Fetched anew on every use, so no pointer to a document is kept here.
    QTextDocument* Doc() const { return edit_->Editor()->document(); }
    // Valid indexes run from 0 to Count() - 1. In an empty document that leaves none, although Qt
    // still has a block there.
    QTextBlock Block(int Index) const
    {
        if (Index < 0 || Index >= Count())
            Error("List index out of bounds (%d)", Index);
        return Doc()->findBlockByNumber(Index);
    }
    TCustomRichEdit* edit_;
    bool loading_ = false;
};

// ---- TCustomRichEdit ---------------------------------------------------------------

TCustomRichEdit::TCustomRichEdit(rtl::TComponent* AOwner) : TCustomMemo(AOwner, Over(new TRichTextEdit))
{
    TRichTextEdit* e = EditorOf(*this);
    e->setAcceptRichText(true);
    // The Tab key moves the focus to the next control instead of entering a tab character.
    e->setTabChangesFocus(true);
    // The editor and the signal handlers below reach the rich edit by this id; the lambdas capture
    // it in place of this.
    const rtl::TObjectId id = rtl::RegisterObject(this);
    e->Owner = id;
    // Must exist before the attribute objects are used, since they read and store the default
    // text's format through it.
    defaultFormat_ = std::make_unique<QTextCharFormat>();
    lines_ = std::make_unique<TRichEditStrings>(this);
    defAttributes_ = std::make_unique<TTextAttributes>(this, atDefaultText);
    selAttributes_ = std::make_unique<TTextAttributes>(this, atSelected);
    paragraph_ = std::make_unique<TParaAttributes>(this);
    SetTabStop(true);
    SetBounds(0, 0, 185, 89);
    // The id is looked up a second time for the resize request, because the OnChange handler has
    // run in between and may have destroyed the rich edit.
    QObject::connect(e, &QTextEdit::textChanged, e, [id] {
        comctl::Dispatch<TCustomRichEdit>(id, [](TCustomRichEdit& r) { comctl::Notify(r.OnChange, &r); });
        comctl::Dispatch<TCustomRichEdit>(id, [](TCustomRichEdit& r) { r.RequestResize(); });
    });
    QObject::connect(e, &QTextEdit::selectionChanged, e, [id] {
        comctl::Dispatch<TCustomRichEdit>(id, [](TCustomRichEdit& r) { comctl::Notify(r.OnSelectionChange, &r); });
    });
}
TCustomRichEdit::~TCustomRichEdit() = default;

QTextEdit* TCustomRichEdit::Editor() const { return EditorOf(*this); }

rtl::TStrings& TCustomRichEdit::Lines() { return *lines_; }
void TCustomRichEdit::SetLines(const rtl::TStrings& v) { lines_->Assign(v); }
std::string TCustomRichEdit::PlainTextOf() const { return rtl::FromQString(Editor()->toPlainText()); }
void TCustomRichEdit::SetPlainTextOf(const std::string& v) { Editor()->setPlainText(rtl::ToQString(v)); }
bool TCustomRichEdit::WordWrap() const { return Editor()->lineWrapMode() != QTextEdit::NoWrap; }
void TCustomRichEdit::SetWordWrap(bool v) { Editor()->setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap); }

void TCustomRichEdit::Clear() { Editor()->clear(); }

// If the clipboard still holds what this edit put there, lets the OnSaveClipboard handler decide
// whether it stays. This has to happen while the editor widget still exists, as Made lives in it.
void TCustomRichEdit::BeforeDestruction()
{
    TCustomMemo::BeforeDestruction();
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QPointer<QMimeData> made = EditorOf(*this)->Made;
    auto* m = OnSaveClipboard.As<TRichEditSaveClipboardMethod>();
    // Pointer identity shows whether the clipboard's content is still ours. Without a handler the
    // clipboard is left as it is.
    if (!clipboard || !made || !m || clipboard->mimeData() != made)
        return;
    bool save = true;
    // The length is counted in code points, not UTF-16 units, so a character stored as a surrogate
    // pair counts once.
    m->RichEditSaveClipboard(this, 0, int32_t(made->text().toUcs4().size()), save);
    // The handler may have put something else there meanwhile.
    if (!save && made && clipboard->mimeData() == made)
        clipboard->clear();
}

// Returns the match's position in the document, not its distance from StartPos, or -1 if there is
// none.
int32_t TCustomRichEdit::FindText(const std::string& Text, int32_t StartPos, int32_t Length, uint32_t Options) const
{
    const QString what = rtl::ToQString(Text);
    QTextDocument* doc = Editor()->document();
    // characterCount() includes the closing separator of the last block, so it is 1 even for an
    // empty document.
    if (what.isEmpty() || StartPos < 0 || StartPos >= doc->characterCount())
        return -1;
    QTextDocument::FindFlags flags;
    if (Options & (1u << stWholeWord))
        flags |= QTextDocument::FindWholeWords;
    if (Options & (1u << stMatchCase))
        flags |= QTextDocument::FindCaseSensitively;
    // A negative Length means up to the end of the document. The sum is made in 64 bits so that a
    // large StartPos and Length cannot overflow.
    const int64_t end = Length < 0 ? int64_t(doc->characterCount()) : int64_t(StartPos) + Length;
    const QTextCursor found = doc->find(what, StartPos, flags);
    // The match must lie wholly inside the range. Looking for "two" in "one two" from 0 finds 4 to
    // 7: a Length of 5 gives -1, a Length of 7 gives 4. A later match would end further on still,
    // so there is no need to search again.
    if (found.isNull() || found.selectionEnd() > end)
        return -1;
    return found.selectionStart();
}

int32_t TCustomRichEdit::GetSelTextBuf(char* Buffer, int32_t BufSize) const
{
    if (!Buffer || BufSize <= 0)
        return 0;
    const std::string text = SelText();
    // Counted in bytes, with one kept back for the terminator. "hello" with a BufSize of 4 copies
    // "hel" and returns 3.
    const size_t n = std::min(text.size(), size_t(BufSize) - 1);
    std::memcpy(Buffer, text.data(), n);
    Buffer[n] = '\0';
    return int32_t(n);
}

void TCustomRichEdit::Print(const std::string& Caption)
{
    // Opening the writer replaces an existing file of that name, so successive prints without a
    // new SetPrintFileName leave just the last one.
    QPdfWriter writer(PrintFile());
    writer.setTitle(rtl::ToQString(Caption));
    writer.setCreator(QStringLiteral("Kelvarn"));
    Editor()->document()->print(&writer);
}

// Laying the document out costs what its text costs: only done for a handler.
void TCustomRichEdit::RequestResize()
{
    auto* m = OnResizeRequest.As<TRichEditResizeMethod>();
    if (!m)
        return;
    QTextDocument* doc = Editor()->document();
    // With wrapping on, the height depends on the width, so the layout is first given the visible
    // width. Without it the document keeps its own width.
    if (WordWrap())
        doc->setTextWidth(Editor()->viewport()->width());
    const QSizeF size = doc->size();
    const int32_t height = int32_t(std::ceil(size.height()));
    // A change in width alone is not reported.
    if (height == lastHeight_)
        return;
    // Stored before the handler runs. If the handler changes the text and control comes back here
    // at the same height, the check above ends the recursion.
    lastHeight_ = height;
    m->RichEditResize(this, {0, 0, int32_t(std::ceil(size.width())), height});
}

// Answers for a proposed edit of the range. Unprotected text is allowed without asking; once a
// protected character is found, the OnProtectChange handler decides.
bool TCustomRichEdit::AllowChange(int32_t StartPos, int32_t EndPos)
{
    QTextDocument* doc = Editor()->document();
    bool guarded = false;
    // The characters in the range, or the one on either side of a caret.
    const int from = std::max(0, StartPos == EndPos ? StartPos - 1 : StartPos);
    // The range is half open. A caret at 5 becomes 4 to 6 and checks characters 4 and 5; a
    // selection from 2 to 5 checks characters 2, 3 and 4. Both ends are held inside the document.
    const int to = std::min(doc->characterCount() - 1, StartPos == EndPos ? EndPos + 1 : EndPos);
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() <= to && !guarded; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            // Skips fragments that merely touch the range: one that ends where it starts, or
            // starts where it ends.
            if (f.position() + f.length() <= from || f.position() >= to)
                continue;
            if (f.charFormat().boolProperty(ProtectedProperty)) {
                guarded = true;
                break;
            }
        }
    if (!guarded)
        return true;
    // Refusal is the default, so protected text cannot be changed unless a handler sets this to
    // true.
    bool allow = false;
    if (auto* m = OnProtectChange.As<TRichEditProtectChangeMethod>())
        m->RichEditProtectChange(this, StartPos, EndPos, allow);
    return allow;
}

// Publishes nothing at this level; TRichEdit below chooses which members appear.
rtl::TPropertyTable TCustomRichEdit::PublishedProperties() { return {}; }

rtl::TPropertyTable TRichEdit::PublishedProperties()
{
    using C = TCustomRichEdit;
    // Built once, on the first call. Plain names are joined with entries that carry their own
    // accessors, written against TCustomRichEdit, where the members live.
    static const rtl::TPropertyTable table = comctl::Join(
        {"Align", "Color", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Font", "Height", "HelpContext", "Hint",
         "ImeMode", "ImeName", "Left", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
         "ShowHint", "TabOrder", "TabStop", "Top", "Visible", "Width", "OnDragDrop", "OnDragOver", "OnEndDrag",
         "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove", "OnMouseUp",
         "OnStartDrag"},
        {
            {"Lines", rtl::TTypeKind::tkClass, "TStrings",
             [](const rtl::TObject* s, rtl::TPropValue& v) { v.Object = &const_cast<C*>(static_cast<const C*>(s))->Lines(); },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 // A null object or one that is not a string list is ignored, and the lines stay
                 // as they were.
                 if (auto* l = dynamic_cast<rtl::TStrings*>(v.Object))
                     static_cast<C*>(s)->SetLines(*l);
             }},
            KV_FLAG(C, "PlainText", PlainText, SetPlainText),
            KV_FLAG(C, "ReadOnly", ReadOnly, SetReadOnly),
            KV_FLAG(C, "WordWrap", WordWrap, SetWordWrap),
            KV_EV(C, OnChange, "TNotifyEvent"),
            KV_EV(C, OnProtectChange, "TRichEditProtectChange"),
            KV_EV(C, OnResizeRequest, "TRichEditResizeEvent"),
            KV_EV(C, OnSaveClipboard, "TRichEditSaveClipboard"),
            KV_EV(C, OnSelectionChange, "TNotifyEvent"),
        });
    return table;
}

// ---- TTextAttributes -------------------------------------------------------------

namespace {

// The attributes' format: the selection's (what is typed next when there
// is none), or the default text's.
QTextCharFormat FormatOf(const TCustomRichEdit& r, TAttributeType type, const QTextCharFormat& defaults)
{
    QTextCharFormat f = type == atSelected ? r.Editor()->currentCharFormat() : defaults;
    const QFont base = r.Editor()->document()->defaultFont();
    // A fragment's format may set no more than, say, bold. Resolving against the document's
    // default font fills in family, size and the rest, so the getters read complete values.
    f.setFont(f.font().resolve(base), QTextCharFormat::FontPropertiesAll);
    return f;
}

} // namespace

// Keeps an id of the rich edit instead of a pointer, so Edit() can give null when the lookup finds
// nothing.
TTextAttributes::TTextAttributes(TCustomRichEdit* AOwner, TAttributeType AttributeType)
    : edit_(rtl::RegisterObject(AOwner)), type_(TAttributeType(comctl::Within(AttributeType, atSelected, atDefaultText)))
{
}

TCustomRichEdit* TTextAttributes::Edit() const { return dynamic_cast<TCustomRichEdit*>(rtl::FindObject(edit_)); }

namespace {

// The stored format is the full record. The font and colour are also passed to the document and
// the palette, because text without attributes of its own is drawn from those.
void StoreDefault(TCustomRichEdit& r, const QTextCharFormat& f)
{
    QTextEdit* e = r.Editor();
    r.DefaultFormat() = f;
    // Attributes that f leaves unset are taken from the previous default font.
    e->document()->setDefaultFont(f.font().resolve(e->document()->defaultFont()));
    if (f.hasProperty(QTextFormat::ForegroundBrush)) {
        QPalette pal = e->palette();
        pal.setColor(QPalette::Text, f.foreground().color());
        e->setPalette(pal);
    }
}

// Runs set on an empty format and merges the result, so just the properties it names are changed.
// Colouring a selection of mixed bold and plain words keeps both weights. With no rich edit it
// does nothing.
template <class F>
void Change(TCustomRichEdit* r, TAttributeType type, F&& set)
{
    if (!r)
        return;
    QTextCharFormat f;
    set(f);
    if (type == atSelected) {
        // Applies to the selected characters, or to what is typed next if nothing is selected.
        r->Editor()->mergeCurrentCharFormat(f);
        return;
    }
    QTextCharFormat d = r->DefaultFormat();
    d.merge(f);
    StoreDefault(*r, d);
}

// Gives an empty format when the rich edit is gone, so the getters need no null check of their
// own.
QTextCharFormat Read(const TCustomRichEdit* r, TAttributeType type)
{
    if (!r)
        return {};
    return FormatOf(*r, type, r->DefaultFormat());
}

} // namespace

void TTextAttributes::Assign(const rtl::TPersistent& Source)
{
    if (const auto* t = dynamic_cast<const TTextAttributes*>(&Source)) {
        // Read in full before anything changes, since source and target may belong to the same
        // rich edit.
        const QTextCharFormat from = Read(t->Edit(), t->type_);
        const QColor color = t->Edit() ? from.foreground().color() : QColor(Qt::black);
        Change(Edit(), type_, [&](QTextCharFormat& f) {
            f.setFont(from.font(), QTextCharFormat::FontPropertiesAll);
            f.setForeground(color);
            f.setProperty(ProtectedProperty, from.boolProperty(ProtectedProperty));
            // A merge leaves absent properties as they were in the target. The default is
            // therefore written out, so that an older charset there is replaced.
            f.setProperty(CharsetProperty, from.hasProperty(CharsetProperty) ? from.intProperty(CharsetProperty)
                                                                              : DefaultCharset);
            f.setProperty(PitchProperty, from.intProperty(PitchProperty));
        });
        return;
    }
    // A font says nothing about protection, so the target's stays as it is.
    if (const auto* font = dynamic_cast<const TFont*>(&Source)) {
        SetName(font->Name());
        SetSize(font->Size());
        SetStyle(font->Style());
        SetColor(font->Color());
        SetCharset(font->Charset());
        SetPitch(font->Pitch());
        return;
    }
    rtl::TPersistent::Assign(Source);
}

uint8_t TTextAttributes::Charset() const
{
    const QTextCharFormat f = Read(Edit(), type_);
    // The property is tested first because intProperty() gives 0 when it is missing, and 0 is not
    // the default here.
    return uint8_t(f.hasProperty(CharsetProperty) ? f.intProperty(CharsetProperty) : DefaultCharset);
}
void TTextAttributes::SetCharset(int32_t v)
{
    const int value = comctl::Within(v, 0, 255);
    Change(Edit(), type_, [&](QTextCharFormat& f) { f.setProperty(CharsetProperty, value); });
}
TColor TTextAttributes::Color() const
{
    const TCustomRichEdit* r = Edit();
    const QTextCharFormat f = Read(r, type_);
    // The text's own colour comes first, then the palette's text colour, which StoreDefault sets.
    // With no rich edit the result is 0.
    if (f.hasProperty(QTextFormat::ForegroundBrush))
        return ColorOf(f.foreground().color());
    return r ? ColorOf(r->Editor()->palette().color(QPalette::Text)) : 0;
}
void TTextAttributes::SetColor(int32_t v)
{
    const QColor color = platform::ColorToQColor(TColor(v), platform::clWindowText);
    Change(Edit(), type_, [&](QTextCharFormat& f) { f.setForeground(color); });
}
std::string TTextAttributes::Name() const { return rtl::FromQString(Read(Edit(), type_).font().family()); }
void TTextAttributes::SetName(const std::string& v)
{
    const QString family = rtl::ToQString(v);
    Change(Edit(), type_, [&](QTextCharFormat& f) { f.setFontFamilies({family}); });
}
TFontPitch TTextAttributes::Pitch() const { return TFontPitch(Read(Edit(), type_).intProperty(PitchProperty)); }
void TTextAttributes::SetPitch(int32_t v)
{
    const int pitch = comctl::Within(v, fpDefault, fpFixed);
    Change(Edit(), type_, [&](QTextCharFormat& f) {
        // Stored separately because the font's flag tells fixed from not fixed and nothing more,
        // while Pitch() has to return the exact value.
        f.setProperty(PitchProperty, pitch);
        f.setFontFixedPitch(pitch == fpFixed);
    });
}
bool TTextAttributes::Protected() const { return Read(Edit(), type_).boolProperty(ProtectedProperty); }
// Marks the characters themselves; AllowChange later looks for this mark in the fragments it
// visits.
void TTextAttributes::SetProtected(bool v)
{
    Change(Edit(), type_, [&](QTextCharFormat& f) { f.setProperty(ProtectedProperty, v); });
}
int32_t TTextAttributes::Size() const
{
    const QFont font = Read(Edit(), type_).font();
    // A font sized in pixels reports a point size of -1 and is converted: 16 pixels * 72 / 96
    // gives 12 points.
    return font.pointSize() > 0 ? font.pointSize() : int32_t(std::lround(font.pixelSize() * 72.0 / ScreenDpi));
}
void TTextAttributes::SetSize(int32_t v)
{
    // Zero and negative sizes become 1, as Qt needs a point size above zero.
    const int size = std::clamp(v, 1, 1638);
    Change(Edit(), type_, [&](QTextCharFormat& f) { f.setFontPointSize(size); });
}
// For a mixed selection this is the style at the cursor; ConsistentAttributes() tells whether it
// holds throughout.
uint32_t TTextAttributes::Style() const
{
    const QFont font = Read(Edit(), type_).font();
    uint32_t bits = 0;
    if (font.bold())
        bits |= 1u << fsBold;
    if (font.italic())
        bits |= 1u << fsItalic;
    if (font.underline())
        bits |= 1u << fsUnderline;
    if (font.strikeOut())
        bits |= 1u << fsStrikeOut;
    return bits;
}
void TTextAttributes::SetStyle(uint32_t v)
{
    // All four attributes are written, so a bit missing from v switches its attribute off: italic
    // alone also clears bold.
    Change(Edit(), type_, [&](QTextCharFormat& f) {
        f.setFontWeight(v & (1u << fsBold) ? QFont::Bold : QFont::Normal);
        f.setFontItalic(v & (1u << fsItalic));
        f.setFontUnderline(v & (1u << fsUnderline));
        f.setFontStrikeOut(v & (1u << fsStrikeOut));
    });
}
// The size converted to whole pixels: 10 points are 13.33 and give 13.
int32_t TTextAttributes::Height() const { return int32_t(std::lround(Size() * double(ScreenDpi) / 72)); }
// The sign is dropped, so -16 and 16 both give 12 points. Taking it as a double keeps the lowest
// int32_t from overflowing. Sizes are whole points, so a height may come back changed: 14 becomes
// 10.5, rounds to 11 points and reads as 15.
void TTextAttributes::SetHeight(int32_t v) { SetSize(int32_t(std::lround(std::abs(double(v)) * 72 / ScreenDpi))); }

// Has a bit set for each attribute that is the same throughout the selection. It starts with all
// of them and clears those in which a fragment differs from the first one.
uint32_t TTextAttributes::ConsistentAttributes() const
{
    constexpr uint32_t all = 0xFF;
    const TCustomRichEdit* r = Edit();
    if (!r || type_ != atSelected)
        return all;
    const QTextCursor c = r->Editor()->textCursor();
    // A bare caret has nothing to compare, so everything counts as consistent.
    if (!c.hasSelection())
        return all;
    const int from = c.selectionStart(), to = c.selectionEnd();
    QTextDocument* doc = r->Editor()->document();
    const QFont base = doc->defaultFont();
    bool first = true;
    QTextCharFormat ref;
    uint32_t bits = all;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (frag.position() + frag.length() <= from || frag.position() >= to)
                continue;
            QTextCharFormat f = frag.charFormat();
            // Fonts are compared after resolving, so a fragment that names the default font
            // outright equals one that leaves it unset.
            f.setFont(f.font().resolve(base), QTextCharFormat::FontPropertiesAll);
            if (first) {
                // The first fragment in the selection is the reference for the others. Empty
                // paragraphs have no fragments and play no part.
                ref = f;
                first = false;
                continue;
            }
            const QFont a = ref.font(), o = f.font();
            if (a.bold() != o.bold())
                bits &= ~(1u << caBold);
            if (ref.foreground() != f.foreground())
                bits &= ~(1u << caColor);
            if (a.family() != o.family())
                bits &= ~(1u << caFace);
            if (a.italic() != o.italic())
                bits &= ~(1u << caItalic);
            if (a.pointSizeF() != o.pointSizeF())
                bits &= ~(1u << caSize);
            if (a.strikeOut() != o.strikeOut())
                bits &= ~(1u << caStrikeOut);
            if (a.underline() != o.underline())
                bits &= ~(1u << caUnderline);
            if (ref.boolProperty(ProtectedProperty) != f.boolProperty(ProtectedProperty))
                bits &= ~(1u << caProtected);
        }
    return bits;
}

// ---- TParaAttributes ---------------------------------------------------------------

TParaAttributes::TParaAttributes(TCustomRichEdit* AOwner) : edit_(rtl::RegisterObject(AOwner)) {}

TCustomRichEdit* TParaAttributes::Edit() const { return dynamic_cast<TCustomRichEdit*>(rtl::FindObject(edit_)); }

namespace {

// Reads the paragraph that holds the cursor, or gives a default format when there is no rich edit.
QTextBlockFormat BlockOf(const TCustomRichEdit* r) { return r ? r->Editor()->textCursor().blockFormat() : QTextBlockFormat(); }

template <class F>
void ChangeBlock(TCustomRichEdit* r, F&& set)
{
    if (!r)
        return;
    // textCursor() returns a copy, but its edits act on the shared document, so it need not be set
    // back on the editor.
    QTextCursor c = r->Editor()->textCursor();
    QTextBlockFormat f = c.blockFormat();
    set(f);
    c.setBlockFormat(f);
}

} // namespace

void TParaAttributes::Assign(const rtl::TPersistent& Source)
{
    const auto* p = dynamic_cast<const TParaAttributes*>(&Source);
    if (!p) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    SetAlignment(p->Alignment());
    SetFirstIndent(p->FirstIndent());
    SetLeftIndent(p->LeftIndent());
    SetRightIndent(p->RightIndent());
    SetNumbering(p->Numbering());
    // Copied as a whole list, which keeps the kind of each tab stop as well as its position.
    const QList<QTextOption::Tab> tabs = BlockOf(p->Edit()).tabPositions();
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) { f.setTabPositions(tabs); });
}

// The numbers 0, 1 and 2 stand for left, right and centred, matching the index of the table in
// SetAlignment. Anything else, such as justified text, reads as 0.
uint8_t TParaAttributes::Alignment() const
{
    const Qt::Alignment a = BlockOf(Edit()).alignment();
    if (a & Qt::AlignHCenter)
        return 2;
    if (a & Qt::AlignRight)
        return 1;
    return 0;
}
void TParaAttributes::SetAlignment(int32_t v)
{
    static const Qt::Alignment map[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
    const int a = comctl::Within(v, 0, 2);
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) { f.setAlignment(map[a]); });
}
int32_t TParaAttributes::FirstIndent() const { return int32_t(std::lround(BlockOf(Edit()).textIndent())); }
void TParaAttributes::SetFirstIndent(int32_t v)
{
    // Not limited to zero as the margins are: a negative value gives a hanging indent. A left
    // margin of 30 with -10 here starts the first line at 20.
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) { f.setTextIndent(v); });
}
int32_t TParaAttributes::LeftIndent() const { return int32_t(std::lround(BlockOf(Edit()).leftMargin())); }
void TParaAttributes::SetLeftIndent(int32_t v)
{
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) { f.setLeftMargin(std::max(0, v)); });
}
int32_t TParaAttributes::RightIndent() const { return int32_t(std::lround(BlockOf(Edit()).rightMargin())); }
void TParaAttributes::SetRightIndent(int32_t v)
{
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) { f.setRightMargin(std::max(0, v)); });
}
TNumberingStyle TParaAttributes::Numbering() const
{
    const TCustomRichEdit* r = Edit();
    // Any list counts as bullets, whatever its marker.
    return r && r->Editor()->textCursor().currentList() ? nsBullet : nsNone;
}
void TParaAttributes::SetNumbering(int32_t v)
{
    const auto style = TNumberingStyle(comctl::Within(v, nsNone, nsBullet));
    TCustomRichEdit* r = Edit();
    // Asking for the present style changes nothing; otherwise a paragraph already in a list would
    // be put in a new one.
    if (!r || style == Numbering())
        return;
    QTextCursor c = r->Editor()->textCursor();
    if (style == nsBullet) {
        c.createList(QTextListFormat::ListDisc);
        return;
    }
    if (QTextList* list = c.currentList())
        list->remove(c.block());
    // Read after the removal, which alters the block's format. A copy taken earlier would still
    // refer to the list, and writing it back would undo the removal. The indent is then cleared so
    // that the text returns to the margin.
    QTextBlockFormat f = c.blockFormat();
    f.setIndent(0);
    c.setBlockFormat(f);
}
int32_t TParaAttributes::Tab(int32_t Index) const
{
    if (Index < 0 || Index >= MaxTabStops)
        throw rtl::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    const QList<QTextOption::Tab> tabs = BlockOf(Edit()).tabPositions();
    // An index within the limit but past the stops that are set gives 0 instead of an error.
    return Index < tabs.size() ? int32_t(std::lround(tabs[Index].position)) : 0;
}
void TParaAttributes::SetTab(int32_t Index, int32_t Value)
{
    if (Index < 0 || Index >= MaxTabStops)
        throw rtl::EListError("List index out of bounds (" + std::to_string(Index) + ")");
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) {
        QList<QTextOption::Tab> tabs = f.tabPositions();
        // Fills the gap with stops at 0 so that Index exists. With a single stop at 40, SetTab(2,
        // 120) gives 40, 0, 120, and TabCount() becomes 3.
        while (tabs.size() <= Index)
            tabs.append(QTextOption::Tab(0, QTextOption::LeftTab));
        tabs[Index].position = Value;
        f.setTabPositions(tabs);
    });
}
int32_t TParaAttributes::TabCount() const { return int32_t(BlockOf(Edit()).tabPositions().size()); }
void TParaAttributes::SetTabCount(int32_t v)
{
    const int count = comctl::Within(v, 0, MaxTabStops);
    ChangeBlock(Edit(), [&](QTextBlockFormat& f) {
        QList<QTextOption::Tab> tabs = f.tabPositions();
        // Growing adds stops at position 0. After this loop the resize below can only shorten the
        // list, dropping stops from its end.
        while (tabs.size() < count)
            tabs.append(QTextOption::Tab(0, QTextOption::LeftTab));
        tabs.resize(count);
        f.setTabPositions(tabs);
    });
}

} // namespace vcl
