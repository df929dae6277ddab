// Track bar, progress bar, up-down, hot key and animation player.
#include <algorithm>

#include <QBoxLayout>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSlider>
#include <QToolButton>

#include "rtl/Methods.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/ComCtrlsRich_Props.h"

namespace vcl {

// Hands v back unchanged when it lies in low..high, both ends included, and throws ERangeError
// otherwise. The setters call it before they cast to an enum or a 16-bit field, so a refused value
// leaves the old state as it was: Within(2, 0, 1) throws before anything is assigned.
int32_t comctl::Within(int32_t v, int32_t low, int32_t high)
{
    if (v < low || v > high)
        throw rtl::ERangeError("Range check error");
    return v;
}

// ---- TTrackBar --------------------------------------------------------------------

namespace {
// The cast needs no check because the constructor passes a QSlider to TWinControl as the widget.
QSlider* SliderOf(const TTrackBar& t) { return static_cast<QSlider*>(t.Widget()); }
} // namespace

TTrackBar::TTrackBar(rtl::TComponent* AOwner) : TWinControl(AOwner, new QSlider(Qt::Horizontal))
{
    QSlider* s = SliderOf(*this);
    s->setRange(0, 10);
    s->setPageStep(2);
    SetTabStop(true);
    SetBounds(0, 0, 150, 45);
    ApplyTicks();
    // The slot holds the object id instead of this, so a signal is matched to a live control when
    // it arrives. Connecting after the set-up above keeps that set-up from reaching OnChange.
    const rtl::TObjectId id = rtl::RegisterObject(this);
    QObject::connect(s, &QSlider::valueChanged, s, [id] {
        comctl::Dispatch<TTrackBar>(id, [](TTrackBar& t) { comctl::Notify(t.OnChange, &t); });
    });
}
int32_t TTrackBar::Min() const { return SliderOf(*this)->minimum(); }
// Qt raises the maximum if the new minimum passes it and pulls the value back into the range, so
// this setter can fire OnChange through valueChanged.
void TTrackBar::SetMin(int32_t v) { SliderOf(*this)->setMinimum(v); }
int32_t TTrackBar::Max() const { return SliderOf(*this)->maximum(); }
void TTrackBar::SetMax(int32_t v) { SliderOf(*this)->setMaximum(v); }
int32_t TTrackBar::Position() const { return SliderOf(*this)->value(); }
// QSlider clamps v to its range and emits valueChanged when the value really changes. OnChange
// therefore follows changes made by code as well as by the user, and setting the same position
// again is silent.
void TTrackBar::SetPosition(int32_t v) { SliderOf(*this)->setValue(v); }
void TTrackBar::SetFrequency(int32_t v)
{
    // An interval of 0 would let Qt choose the spacing itself, so the lowest frequency kept is 1.
    frequency_ = std::max(1, v);
    ApplyTicks();
}
void TTrackBar::SetOrientation(int32_t v)
{
    // The slider turns but the bounds stay: width and height are not swapped here.
    orientation_ = TTrackBarOrientation(comctl::Within(v, trHorizontal, trVertical));
    SliderOf(*this)->setOrientation(orientation_ == trHorizontal ? Qt::Horizontal : Qt::Vertical);
}
void TTrackBar::SetTickMarks(int32_t v)
{
    tickMarks_ = TTickMark(comctl::Within(v, tmBottomRight, tmBoth));
    ApplyTicks();
}
void TTrackBar::SetTickStyle(int32_t v)
{
    tickStyle_ = TTickStyle(comctl::Within(v, tsNone, tsManual));
    ApplyTicks();
}
void TTrackBar::SetTick(int32_t Value)
{
    // A tick outside the current range is dropped without an error.
    if (Value < Min() || Value > Max())
        return;
    // The limit applies to new values. A tick that is already in ticks_ passes even when the set
    // is full, since inserting it adds nothing.
    if (ticks_.size() >= MaxTicks && !ticks_.count(Value))
        throw rtl::EOutOfResources("Too many ticks");
    ticks_.insert(Value);
    ApplyTicks();
}
// Copies the tick fields to the slider. The setters store their field first and then call this, so
// the fields are the source and the slider follows them.
void TTrackBar::ApplyTicks()
{
    QSlider* s = SliderOf(*this);
    if (tickStyle_ == tsNone) {
        s->setTickPosition(QSlider::NoTicks);
        return;
    }
    // tickMarks_ indexes this table directly, so its order has to match TTickMark. The range check
    // in SetTickMarks is what keeps the index inside it.
    static const QSlider::TickPosition places[] = {QSlider::TicksBelow, QSlider::TicksAbove, QSlider::TicksBothSides};
    s->setTickPosition(places[tickMarks_]);
    // Qt draws ticks at one interval: manual ticks show at the first gap.
    int interval = frequency_;
    // With a minimum of 2 and a first tick at 5 the interval is 3. A first tick on the minimum
    // itself gives 0, which is raised to 1.
    if (tickStyle_ == tsManual && !ticks_.empty())
        interval = std::max(1, *ticks_.begin() - s->minimum());
    s->setTickInterval(interval);
}

rtl::TPropertyTable TTrackBar::PublishedProperties()
{
    using C = TTrackBar;
    // The static is built on the first call, and later calls return the same table again.
    static const rtl::TPropertyTable table = comctl::Join(
        {"Align", "Ctl3D", "DragCursor", "DragMode", "Enabled", "Height", "HelpContext", "Hint", "Left",
         "ParentCtl3D", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop", "Top", "Visible", "Width",
         "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
         "OnStartDrag"},
        {KV_ORD(C, "Frequency", "Integer", Frequency, SetFrequency), KV_ORD(C, "Max", "Integer", Max, SetMax),
         KV_ORD(C, "Min", "Integer", Min, SetMin),
         KV_ENUM(C, "Orientation", "TTrackBarOrientation", Orientation, SetOrientation),
         KV_ORD(C, "Position", "Integer", Position, SetPosition),
         KV_ENUM(C, "TickMarks", "TTickMark", TickMarks, SetTickMarks),
         KV_ENUM(C, "TickStyle", "TTickStyle", TickStyle, SetTickStyle), KV_EV(C, OnChange, "TNotifyEvent")});
    return table;
}

// ---- TProgressBar -----------------------------------------------------------------

namespace {
QProgressBar* BarOf(const TProgressBar& p) { return static_cast<QProgressBar*>(p.Widget()); }
} // namespace

TProgressBar::TProgressBar(rtl::TComponent* AOwner) : TWinControl(AOwner, new QProgressBar)
{
    BarOf(*this)->setRange(0, 100);
    // A new QProgressBar holds -1 until a value is set, so this makes Position() start at 0.
    BarOf(*this)->setValue(0);
    BarOf(*this)->setTextVisible(false);
    SetBounds(0, 0, 150, 16);
}
int32_t TProgressBar::Min() const { return BarOf(*this)->minimum(); }
void TProgressBar::SetMin(int32_t v) { BarOf(*this)->setMinimum(v); }
int32_t TProgressBar::Max() const { return BarOf(*this)->maximum(); }
void TProgressBar::SetMax(int32_t v) { BarOf(*this)->setMaximum(v); }
int32_t TProgressBar::Position() const { return BarOf(*this)->value(); }
// QProgressBar ignores a value outside its range, so the clamp makes an overshoot land on the
// nearest end instead of being lost. std::clamp needs Min() <= Max(), which Qt keeps by moving the
// other limit along.
void TProgressBar::SetPosition(int32_t v) { BarOf(*this)->setValue(std::clamp(v, Min(), Max())); }
// Starts over at Min() once the sum passes Max(): in 0..100 with a step of 10, 90 goes to 100,
// while 95 or 100 goes to 0. A negative step stops at Min() instead of wrapping.
void TProgressBar::StepIt()
{
    // The sum is formed in 64 bits so that a large step near the end of the int32 range cannot
    // overflow.
    const int64_t next = int64_t(Position()) + step_;
    SetPosition(next > Max() ? Min() : int32_t(std::max<int64_t>(next, Min())));
}
void TProgressBar::StepBy(int32_t Delta)
{
    // Unlike StepIt there is no wrap: 95 plus 10 in 0..100 gives 100, and a negative Delta stops
    // at Min().
    SetPosition(int32_t(std::clamp<int64_t>(int64_t(Position()) + Delta, Min(), Max())));
}

rtl::TPropertyTable TProgressBar::PublishedProperties()
{
    using C = TProgressBar;
    static const rtl::TPropertyTable table = comctl::Join(
        {"Align", "DragCursor", "DragMode", "Enabled", "Height", "Hint", "Left", "ParentShowHint", "PopupMenu",
         "ShowHint", "TabOrder", "TabStop", "Top", "Visible", "Width", "OnDragDrop", "OnDragOver", "OnEndDrag",
         "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDrag"},
        {KV_ORD(C, "Max", "Integer", Max, SetMax), KV_ORD(C, "Min", "Integer", Min, SetMin),
         KV_ORD(C, "Position", "Integer", Position, SetPosition), KV_ORD(C, "Step", "Integer", Step, SetStep)});
    return table;
}

// ---- TCustomUpDown ---------------------------------------------------------------

TCustomUpDown::TCustomUpDown(rtl::TComponent* AOwner) : TWinControl(AOwner, new QWidget)
{
    QWidget* w = Widget();
    // prev_ is added first, so it lies at the bottom here and at the left once the direction is
    // LeftToRight. Changing the direction is therefore enough, and the buttons are not added
    // again.
    auto* box = new QBoxLayout(QBoxLayout::BottomToTop, w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    prev_ = new QToolButton(w);
    next_ = new QToolButton(w);
    for (QToolButton* b : {prev_, next_}) {
        // A held button emits clicked repeatedly, so holding it runs Click again and again, with
        // OnChanging asked anew.
        b->setAutoRepeat(true);
        // Pressing an arrow leaves the keyboard focus where it was, for example in the associated
        // control.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        box->addWidget(b);
    }
    // Needs the layout and both buttons, so it cannot move above the loop.
    ApplyOrientation();
    SetBounds(0, 0, 17, 25);
    const rtl::TObjectId id = rtl::RegisterObject(this);
    QObject::connect(next_, &QToolButton::clicked, next_, [id] {
        comctl::Dispatch<TCustomUpDown>(id, [](TCustomUpDown& u) { u.Click(btNext); });
    });
    QObject::connect(prev_, &QToolButton::clicked, prev_, [id] {
        comctl::Dispatch<TCustomUpDown>(id, [](TCustomUpDown& u) { u.Click(btPrev); });
    });
}

void TCustomUpDown::SetMin(int32_t v)
{
    // The limits are 16-bit values, so anything wider is refused before the cast could cut it.
    // SetPosition then pulls the position into the new limits and rewrites the associate's text.
    min_ = int16_t(comctl::Within(v, -32768, 32767));
    SetPosition(position_);
}
void TCustomUpDown::SetMax(int32_t v)
{
    max_ = int16_t(comctl::Within(v, -32768, 32767));
    SetPosition(position_);
}
void TCustomUpDown::SetPosition(int32_t v)
{
    // Min may be larger than Max, and sorting the two gives std::clamp a valid range. With min_ 10
    // and max_ 0 a position of 12 becomes 10.
    const int32_t low = std::min(min_, max_), high = std::max(min_, max_);
    position_ = int16_t(std::clamp(v, low, high));
    UpdateAssociate();
}
void TCustomUpDown::SetOrientation(int32_t v)
{
    orientation_ = TUDOrientation(comctl::Within(v, udHorizontal, udVertical));
    ApplyOrientation();
}
void TCustomUpDown::SetAlignButton(int32_t v)
{
    alignButton_ = TUDAlignButton(comctl::Within(v, udLeft, udRight));
    PlaceBeside();
}
void TCustomUpDown::ApplyOrientation()
{
    auto* box = static_cast<QBoxLayout*>(Widget()->layout());
    const bool vertical = orientation_ == udVertical;
    box->setDirection(vertical ? QBoxLayout::BottomToTop : QBoxLayout::LeftToRight);
    next_->setArrowType(vertical ? Qt::UpArrow : Qt::RightArrow);
    prev_->setArrowType(vertical ? Qt::DownArrow : Qt::LeftArrow);
}
// The associate is kept by id and looked up on each call, so a control that has been freed reads
// as null instead of leaving a dangling pointer.
TWinControl* TCustomUpDown::Associate() const { return dynamic_cast<TWinControl*>(rtl::FindObject(associate_)); }
void TCustomUpDown::SetAssociate(TWinControl* v)
{
    // A control cannot be its own associate; such a request clears the link.
    associate_ = v == this ? 0 : rtl::RegisterObject(v);
    PlaceBeside();
    UpdateAssociate();
}
void TCustomUpDown::PlaceBeside()
{
    TWinControl* a = Associate();
    // Left and Top count from the parent, so the bounds can be copied across for siblings but not
    // for controls with different parents.
    if (!a || a->Parent() != Parent())
        return;
    const int32_t w = Width();
    // An associate at Left 40 that is 100 wide puts this control at 140 on the right. On the left,
    // with a width of 17, it starts at 23. The height is taken over and the width stays.
    if (alignButton_ == udRight)
        SetBounds(a->Left() + a->Width(), a->Top(), w, a->Height());
    else
        SetBounds(a->Left() - w, a->Top(), w, a->Height());
}
void TCustomUpDown::UpdateAssociate()
{
    if (TWinControl* a = Associate())
        a->SetText(std::to_string(position_));
}
void TCustomUpDown::Click(TUDBtnType Button)
{
    // Noted before OnChanging runs, because the handler may free this control. The comparison
    // below then fails and no member is touched again.
    const rtl::TObjectId id = rtl::FindLiveId(this);
    bool allow = true;
    if (auto* m = OnChanging.As<TUDChangingMethod>())
        m->UDChanging(this, allow);
    if (rtl::FindObject(id) != this || !allow)
        return;
    // The limits and the position are read after OnChanging, so a handler that changes them
    // affects this very click.
    const int32_t low = std::min(min_, max_), high = std::max(min_, max_);
    // In 0..100 with an increment of 10, btNext at 95 gives 105, which becomes 0 with wrap_ and
    // 100 without. The overshoot is not carried past the wrap.
    int32_t next = position_ + (Button == btNext ? increment_ : -increment_);
    if (next > high)
        next = wrap_ ? low : high;
    else if (next < low)
        next = wrap_ ? high : low;
    // Stored before OnClickButton is called, so that handler reads the new position and the
    // associate already shows it.
    SetPosition(next);
    if (auto* m = OnClickButton.As<TUDClickMethod>())
        m->UDClick(this, Button);
}

rtl::TPropertyTable TCustomUpDown::PublishedProperties() { return {}; }

rtl::TPropertyTable TUpDown::PublishedProperties()
{
    using C = TCustomUpDown;
    // The OnClick entry is written out by hand because the member behind it has another name,
    // OnClickButton.
    static const rtl::TPropertyTable table = comctl::Join(
        {"Enabled", "Height", "Hint", "Left", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder", "TabStop",
         "Top", "Visible", "Width", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp"},
        {
            {"AlignButton", rtl::TTypeKind::tkEnumeration, "TUDAlignButton", comctl::Ord<C, &C::AlignButton>,
             comctl::SetOrd<C, &C::SetAlignButton>},
            {"Associate", rtl::TTypeKind::tkClass, "TWinControl",
             [](const rtl::TObject* s, rtl::TPropValue& v) { v.Object = static_cast<const C*>(s)->Associate(); },
             [](rtl::TObject* s, const rtl::TPropValue& v) {
                 // An object that is not a TWinControl turns into null here and is passed on as no
                 // associate.
                 static_cast<C*>(s)->SetAssociate(dynamic_cast<TWinControl*>(v.Object));
             }},
            KV_ORD(C, "Increment", "Integer", Increment, SetIncrement),
            KV_ORD(C, "Max", "SmallInt", Max, SetMax),
            KV_ORD(C, "Min", "SmallInt", Min, SetMin),
            KV_ENUM(C, "Orientation", "TUDOrientation", Orientation, SetOrientation),
            KV_ORD(C, "Position", "SmallInt", Position, SetPosition),
            KV_FLAG(C, "Wrap", Wrap, SetWrap),
            KV_EV(C, OnChanging, "TUDChangingEvent"),
            {"OnClick", rtl::TTypeKind::tkMethod, "TUDClickEvent", comctl::Ev<C, &C::OnClickButton>,
             comctl::SetEv<C, &C::OnClickButton>},
        });
    return table;
}

// ---- TCustomHotKey ----------------------------------------------------------------

namespace {

// Turns an enum ordinal into its mask in a set kept as a bit field. Both invalidKeys_ and
// modifiers_ are tested with it.
constexpr uint32_t Bit(int n) { return 1u << n; }

// The invalid-key element of a combination of modifiers.
int CombinationOf(TShortCut shortCut)
{
    const bool s = shortCut & scShift, c = shortCut & scCtrl, a = shortCut & scAlt;
    // The tests go from three modifiers down to one, so the first match is exact: Ctrl+Alt stops
    // at hcCtrlAlt and does not reach the test for Alt alone.
    if (s && c && a)
        return hcShiftCtrlAlt;
    if (c && a)
        return hcCtrlAlt;
    if (s && a)
        return hcShiftAlt;
    if (s && c)
        return hcShiftCtrl;
    if (a)
        return hcAlt;
    if (c)
        return hcCtrl;
    if (s)
        return hcShift;
    return hcNone;
}

} // namespace

TCustomHotKey::TCustomHotKey(rtl::TComponent* AOwner) : TWinControl(AOwner, new QKeySequenceEdit)
{
    SetTabStop(true);
    SetBounds(0, 0, 121, 25);
    SetHotKey(scAlt | 'A');
    const rtl::TObjectId id = rtl::RegisterObject(this);
    QObject::connect(KeyEdit(), &QKeySequenceEdit::editingFinished, KeyEdit(), [id] {
        comctl::Dispatch<TCustomHotKey>(id, [](TCustomHotKey& h) { h.KeyEdited(); });
    });
}
QKeySequenceEdit* TCustomHotKey::KeyEdit() const { return static_cast<QKeySequenceEdit*>(Widget()); }
TShortCut TCustomHotKey::HotKey() const { return hotKey_; }
void TCustomHotKey::SetHotKey(int32_t v)
{
    // A short cut fits in 16 bits, with the key in the low byte and the modifiers above it. The
    // 0xFF mask in KeyEdited relies on that.
    hotKey_ = TShortCut(comctl::Within(v, 0, 0xFFFF));
    // While editing_ is set KeyEdited returns at once, so a sequence loaded by code is not taken
    // for user input or checked against invalidKeys_.
    editing_ = true;
    KeyEdit()->setKeySequence(KeySequenceOf(hotKey_));
    editing_ = false;
}
// A combination the control refuses alone takes the replacement modifiers.
void TCustomHotKey::KeyEdited()
{
    if (editing_)
        return;
    const QKeySequence seq = KeyEdit()->keySequence();
    // QKeySequenceEdit can record several chords in a row, of which the first one counts. An empty
    // edit gives scNone, which the test below exempts from replacement modifiers.
    TShortCut shortCut = seq.isEmpty() ? scNone : TextToShortCut(rtl::FromQString(QKeySequence(seq[0]).toString()));
    hotKey_ = shortCut;
    if (shortCut && (invalidKeys_ & Bit(CombinationOf(shortCut)))) {
        // Keeps the key and swaps the modifiers: with hcShift invalid and hkCtrl as the modifier,
        // Shift+A becomes Ctrl+A. The result is not tested again, and SetHotKey writes it back to
        // the edit.
        shortCut &= 0xFF;
        if (modifiers_ & Bit(hkShift))
            shortCut |= scShift;
        if (modifiers_ & Bit(hkCtrl))
            shortCut |= scCtrl;
        if (modifiers_ & Bit(hkAlt))
            shortCut |= scAlt;
        SetHotKey(shortCut);
    }
}

rtl::TPropertyTable TCustomHotKey::PublishedProperties() { return {}; }

rtl::TPropertyTable THotKey::PublishedProperties()
{
    using C = TCustomHotKey;
    static const rtl::TPropertyTable table = comctl::Join(
        {"Align", "Enabled", "Height", "Hint", "Left", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder",
         "TabStop", "Top", "Visible", "Width", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp"},
        {KV_ORD(C, "HotKey", "TShortCut", HotKey, SetHotKey),
         {"InvalidKeys", rtl::TTypeKind::tkSet, "THKInvalidKeys",
          [](const rtl::TObject* s, rtl::TPropValue& v) { v.Ordinal = static_cast<const C*>(s)->InvalidKeys(); },
          [](rtl::TObject* s, const rtl::TPropValue& v) {
              // CombinationOf has eight possible answers, so eight bits are kept.
              static_cast<C*>(s)->SetInvalidKeys(uint32_t(v.Ordinal) & 0xFF);
          }},
         {"Modifiers", rtl::TTypeKind::tkSet, "THKModifiers",
          [](const rtl::TObject* s, rtl::TPropValue& v) { v.Ordinal = static_cast<const C*>(s)->Modifiers(); },
          [](rtl::TObject* s, const rtl::TPropValue& v) {
              static_cast<C*>(s)->SetModifiers(uint32_t(v.Ordinal) & 0xF);
          }}});
    return table;
}

// ---- TAnimate ----------------------------------------------------------------------

namespace {
QLabel* ScreenOf(const TAnimate& a) { return static_cast<QLabel*>(a.Widget()); }
} // namespace

TAnimate::TAnimate(rtl::TComponent* AOwner) : TWinControl(AOwner, new QLabel)
{
    ScreenOf(*this)->setAlignment(Qt::AlignCenter);
    SetBounds(0, 0, 100, 80);
}
TAnimate::~TAnimate()
{
    // The label lets go of the movie here because movie_ is destroyed right after this body.
    if (QLabel* l = ScreenOf(*this))
        l->setMovie(nullptr);
}

void TAnimate::CannotOpen() const { throw EInvalidOperation("Cannot open AVI"); }

void TAnimate::SetFileName(const std::string& v)
{
    if (v == fileName_)
        return;
    const bool wasOpen = open_;
    // Closing comes before the new name is stored, so an OnClose handler still reads the old one.
    // If the new file cannot be opened, SetOpen throws and the control stays closed with the new
    // name kept.
    CloseClip();
    fileName_ = v;
    if (wasOpen && !v.empty())
        SetOpen(true);
}
void TAnimate::SetCommonAVI(int32_t v)
{
    commonAVI_ = TCommonAVI(comctl::Within(v, aviNone, aviDeleteFile));
    // A system clip and a file name exclude each other. Choosing aviNone leaves an open file
    // alone.
    if (commonAVI_ != aviNone) {
        CloseClip();
        fileName_.clear();
    }
}
void TAnimate::SetResHandle(int32_t v)
{
    CloseClip();
    resHandle_ = v;
}
void TAnimate::SetResId(int32_t v)
{
    CloseClip();
    resId_ = v;
    // Resource number and resource name exclude each other, so setting one clears the other;
    // SetResName does the reverse.
    resName_.clear();
}
void TAnimate::SetResName(const std::string& v)
{
    CloseClip();
    resName_ = v;
    resId_ = 0;
}

void TAnimate::SetOpen(bool v)
{
    if (v == open_)
        return;
    if (!v) {
        CloseClip();
        return;
    }
    // System clips and resources do not exist here.
    if (commonAVI_ != aviNone || resId_ != 0 || !resName_.empty() || fileName_.empty())
        CannotOpen();
    // The movie stays local until it has proved valid, so an exception leaves movie_ and open_
    // untouched. A count of 0 also covers formats whose length Qt cannot tell, and Play needs the
    // count for its range check.
    auto movie = std::make_unique<QMovie>(rtl::ToQString(fileName_));
    if (!movie->isValid() || movie->frameCount() == 0)
        CannotOpen();
    movie->setCacheMode(QMovie::CacheNone);
    // Loads the first frame, so there is a picture and a frame size before playing starts. The
    // connection is made later, so FrameShown does not hear of it.
    movie->jumpToFrame(0);
    movie_ = std::move(movie);
    ScreenOf(*this)->setMovie(movie_.get());
    const rtl::TObjectId id = rtl::RegisterObject(this);
    // The movie is the context object as well as the sender, so the connection ends with the clip.
    QObject::connect(movie_.get(), &QMovie::frameChanged, movie_.get(), [id](int frame) {
        if (auto* a = dynamic_cast<TAnimate*>(rtl::FindObject(id)))
            a->FrameShown(frame);
    });
    open_ = true;
    comctl::Notify(OnOpen, this);
}
void TAnimate::CloseClip()
{
    if (!open_)
        return;
    // Stop comes first because it still needs movie_ to pause, and so OnStop is reported before
    // OnClose. The label then drops the movie before reset() destroys it.
    Stop();
    ScreenOf(*this)->setMovie(nullptr);
    ScreenOf(*this)->clear();
    movie_.reset();
    open_ = false;
    comctl::Notify(OnClose, this);
}
bool TAnimate::Active() const { return playing_; }
void TAnimate::SetActive(bool v)
{
    if (v)
        Play(0, FrameCount() - 1, repetitions_);
    else
        Stop();
}
int32_t TAnimate::FrameCount() const { return movie_ ? movie_->frameCount() : 0; }
int32_t TAnimate::FrameWidth() const { return movie_ ? movie_->frameRect().width() : 0; }
int32_t TAnimate::FrameHeight() const { return movie_ ? movie_->frameRect().height() : 0; }
int32_t TAnimate::CurrentFrame() const { return movie_ ? movie_->currentFrameNumber() : 0; }

// Plays FromFrame to ToFrame, both included, and opens the clip if needed. Count is the number of
// rounds, with 0 meaning no end. The check comes before the fields are set, so a bad range does
// not disturb a clip already playing.
void TAnimate::Play(int32_t FromFrame, int32_t ToFrame, int32_t Count)
{
    if (!open_)
        SetOpen(true);
    const int32_t last = FrameCount() - 1;
    if (FromFrame < 0 || FromFrame > last || ToFrame < FromFrame || ToFrame > last || Count < 0)
        throw EInvalidOperation("Frame out of range");
    fromFrame_ = FromFrame;
    toFrame_ = ToFrame;
    repetitions_ = Count;
    playedRounds_ = 0;
    // The jump comes before playing_ is set, so when nothing was playing its frame is not counted
    // as a finished round. That matters for a range of one frame.
    movie_->jumpToFrame(FromFrame);
    playing_ = true;
    movie_->start();
    comctl::Notify(OnStart, this);
}
void TAnimate::FrameShown(int frame)
{
    if (!playing_ || frame < toFrame_)
        return;
    // The last frame of the range: another round or the end.
    ++playedRounds_;
    // Playing 2 to 5 with repetitions_ at 2: when frame 5 first shows, playedRounds_ is 1 and the
    // movie jumps back to 2. The second time it is 2 and playing stops.
    if (repetitions_ != 0 && playedRounds_ >= repetitions_) {
        comctl::Dispatch<TAnimate>(rtl::FindLiveId(this), [](TAnimate& a) { a.Stop(); });
        return;
    }
    movie_->jumpToFrame(fromFrame_);
}
void TAnimate::Reset()
{
    Stop();
    Seek(0);
}
void TAnimate::Seek(int32_t Frame)
{
    if (!open_)
        SetOpen(true);
    if (Frame < 0 || Frame >= FrameCount())
        throw EInvalidOperation("Frame out of range");
    // The range was checked first, so a failed seek leaves playing as it was. A good one stops it
    // and reports OnStop before the frame moves.
    Stop();
    movie_->jumpToFrame(Frame);
}
void TAnimate::Stop()
{
    if (!playing_)
        return;
    // Cleared before OnStop is called, so a handler that calls Stop again returns at once. Pausing
    // rather than stopping the movie keeps the current frame.
    playing_ = false;
    if (movie_)
        movie_->setPaused(true);
    comctl::Notify(OnStop, this);
}

rtl::TPropertyTable TAnimate::PublishedProperties()
{
    using C = TAnimate;
    static const rtl::TPropertyTable table = comctl::Join(
        {"Align", "Color", "Enabled", "Height", "Hint", "Left", "ParentColor", "ParentShowHint", "PopupMenu",
         "ShowHint", "Top", "Visible", "Width"},
        {KV_FLAG(C, "Active", Active, SetActive),
         KV_ENUM(C, "CommonAVI", "TCommonAVI", CommonAVI, SetCommonAVI),
         KV_STR(C, "FileName", FileName, SetFileName),
         KV_ORD(C, "Repetitions", "Integer", Repetitions, SetRepetitions),
         KV_EV(C, OnClose, "TNotifyEvent"), KV_EV(C, OnOpen, "TNotifyEvent"), KV_EV(C, OnStart, "TNotifyEvent"),
         KV_EV(C, OnStop, "TNotifyEvent")});
    return table;
}

} // namespace vcl
