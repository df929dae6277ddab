/*
 * Puts the base controls on top of Qt widgets: an event filter on a control's widget turns Qt
 * events into the control's virtual calls, which look up a handler object by id and run it.
 * Handlers may free things, so capture, the drag and the handlers are held as ids and looked up
 * when needed. While a TDispatchScope is open, Free only puts a control off: its id goes, its
 * widget hides and its deletion waits for the outermost scope to end. A parent keeps its children
 * in one list that gives stacking, tab order and the input of Realign. One shared drag record goes
 * from pending to active to done.
 */
#include "vcl/Controls.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollArea>
#include <QThread>
#include <QWidget>

#include "rtl/Application.h"
#include "rtl/LiveObjects.h"
#include "rtl/MessageHold.h"
#include "rtl/Methods.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"

namespace vcl {

namespace {

constexpr uint32_t WM_GETTEXTLENGTH = 0x000E;
// How far the mouse moves before an automatic drag starts.
constexpr int DragThreshold = 5;

// Positions and sizes a control takes, as a window system clamps them: no
// wider than a widget can be, so sums of a few of them never overflow.
constexpr int64_t MaxExtent = QWIDGETSIZE_MAX;
// Takes 64 bits so that callers can pass a sum or product before it is cut down. A size of -5
// becomes 0.
int32_t Extent(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, MaxExtent)); }
// Unlike a size, a position may be negative: a control can lie left of or above its parent's
// client area.
int32_t Position(int64_t v) { return int32_t(std::clamp<int64_t>(v, -MaxExtent, MaxExtent)); }

// Every live control, oldest first (the drag target search walks it).
std::vector<TControl*>& AllControls()
{
    // Built on the first call, so the list exists whichever static initialiser asks for it first.
    static std::vector<TControl*> all;
    return all;
}

// The control an id names while it is live and not put off.
TControl* LiveControl(rtl::TObjectId id)
{
    auto* c = dynamic_cast<TControl*>(rtl::FindObject(id));
    return c && !c->Doomed() ? c : nullptr;
}

// Number of TDispatchScopes open now. Above zero a handler may still be running on a control's
// stack frame, so Free queues the control instead of deleting it.
int DispatchDepth = 0;
// Number of TPaintScopes open now; above zero Repaint only posts an update and Update and PaintTo
// do nothing.
int PaintDepth = 0;
std::vector<TControl*>& DoomedControls()
{
    static std::vector<TControl*> doomed;
    return doomed;
}

// Owns an object freed inside a dispatch until Qt deletes it later.
class DoomedCarrier : public QObject {
public:
    // Takes ownership: from here on no one else may delete the object.
    explicit DoomedCarrier(rtl::TObject* obj) : object_(obj) {}
    ~DoomedCarrier() override { delete object_; }

private:
    rtl::TObject* object_;
};

// Components (not controls) freed inside a dispatch that own controls.
std::vector<rtl::TComponent*>& DoomedComponents()
{
    static std::vector<rtl::TComponent*> doomed;
    return doomed;
}

bool OwnsControls(const rtl::TComponent& c)
{
    // Searches the whole ownership tree below the component, since a control can be owned by a
    // component that is itself owned, and stops at the first control found.
    for (int i = 0; i < c.ComponentCount(); ++i)
        if (dynamic_cast<TControl*>(c.Components(i)) || OwnsControls(*c.Components(i)))
            return true;
    return false;
}

// Id of the control that has the mouse, 0 for none. Readers go through LiveControl, so a capturing
// control that is gone counts as no capture.
rtl::TObjectId Capture = 0;
TKeyPreviewHook KeyPreview = nullptr;
// The key event a form previewed, so that it does not see it again when
// the event goes on to the form's own window.
const QEvent* PreviewedEvent = nullptr;
// Id of the form that saw PreviewedEvent. Both must match before an adaptor lets the event pass
// unhandled.
rtl::TObjectId PreviewedBy = 0;

// The drag in progress, by ids: the handlers it calls may free anything.
struct TDragging {
    rtl::TObjectId Source = 0;
    rtl::TObjectId Object = 0;
    rtl::TObjectId Target = 0;
    // Holds the drag object only when Activate had to make one; an object supplied by the start
    // handler is known by Object's id alone.
    std::unique_ptr<TDragObject> Own;
    // The drag has begun but the mouse has not moved far enough yet, so no drag handler has run.
    // Pending and Active are not set together.
    bool Pending = false;
    bool Active = false;
    // The target's latest answer to DragOver; DragDone drops only when it is true.
    bool Accepted = false;
    QPoint Start;
    int Threshold = DragThreshold;
    // The last screen point the drag saw, used when EndDrag or CancelDrag finishes it without a
    // mouse event.
    QPoint Last;
} Drag;

TControlPoint ToPoint(QPoint p) { return {p.x(), p.y()}; }

// ---- the adaptor ----

TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b = Qt::NoButton)
{
    // The result is a set with one bit per enumerator, so Shift with the left button gives (1 <<
    // ssShift) | (1 << ssLeft). Key events leave the button argument out.
    TShiftState s = 0;
    if (m & Qt::ShiftModifier)
        s |= 1u << ssShift;
    if (m & Qt::AltModifier)
        s |= 1u << ssAlt;
    if (m & Qt::ControlModifier)
        s |= 1u << ssCtrl;
    if (b & Qt::LeftButton)
        s |= 1u << ssLeft;
    if (b & Qt::RightButton)
        s |= 1u << ssRight;
    if (b & Qt::MiddleButton)
        s |= 1u << ssMiddle;
    return s;
}

bool ButtonOf(Qt::MouseButton b, TMouseButton& out)
{
    // On false, out is left unset, so callers must return before they read it.
    switch (b) {
    case Qt::LeftButton: out = mbLeft; return true;
    case Qt::RightButton: out = mbRight; return true;
    case Qt::MiddleButton: out = mbMiddle; return true;
    default: return false;
    }
}

// Virtual-key numbers of the keys that have one.
const struct {
    int Qt;
    uint16_t Vk;
} KeyTable[] = {
    {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},      {Qt::Key_Return, 13},  {Qt::Key_Enter, 13},
    {Qt::Key_Shift, 16},    {Qt::Key_Control, 17}, {Qt::Key_Alt, 18},     {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20}, {Qt::Key_Escape, 27},  {Qt::Key_Space, 32},   {Qt::Key_PageUp, 33},
    {Qt::Key_PageDown, 34}, {Qt::Key_End, 35},     {Qt::Key_Home, 36},    {Qt::Key_Left, 37},
    {Qt::Key_Up, 38},       {Qt::Key_Right, 39},   {Qt::Key_Down, 40},    {Qt::Key_Insert, 45},
    {Qt::Key_Delete, 46},
};

uint16_t VirtualKey(int key)
{
    // Qt numbers these keys by their character codes, the same as the virtual-key numbers: Key_A
    // is 65 in both.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return uint16_t(key);
    // The function keys run without a gap from 112, so F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return uint16_t(112 + key - Qt::Key_F1);
    for (const auto& k : KeyTable)
        if (k.Qt == key)
            return k.Vk;
    // Zero means that the key has no number; the key handling then skips KeyDown and KeyUp.
    return 0;
}

int QtKey(uint16_t vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    // The reverse of VirtualKey's range: 116 gives F1 + 4, which is F5, and 135 is F24.
    if (vk >= 112 && vk < 136)
        return Qt::Key_F1 + (vk - 112);
    // The first match wins, so 13 gives Key_Return, which stands before Key_Enter in the table.
    for (const auto& k : KeyTable)
        if (k.Vk == vk)
            return k.Qt;
    return Qt::Key_unknown;
}

// Runs F on the control of Id inside the application's guard, the dispatch
// counted; nothing when the control is gone.
template <class F>
void Dispatch(rtl::TObjectId id, F&& f)
{
    // Declared outside the guarded call, so controls freed by f stay allocated until the guard has
    // returned as well.
    TDispatchScope scope;
    rtl::Application.Guard([&] {
        if (TControl* c = LiveControl(id))
            f(*c);
    });
}

void DragStart(TControl& source, QPoint start, bool immediate, int threshold);
void DragTo(QPoint global);
void DragDone(bool drop, QPoint global);

} // namespace

// Sits on a control's widget and forwards its events by the control's id.
class TControlAdaptor : public QObject {
public:
    // The widget is the QObject parent, so the adaptor dies with it. Code that needs the adaptor
    // of a widget finds it among the widget's children.
    TControlAdaptor(rtl::TObjectId id, QWidget* widget) : QObject(widget), id_(id) {}
    rtl::TObjectId Id() const { return id_; }
    // Mouse events of View (a scroll area's viewport) reach the control too.
    void Watch(QWidget* view)
    {
        view->installEventFilter(this);
        view->setMouseTracking(true);
        // The viewport's mouse events do not go on to the control's widget.
        view->setAttribute(Qt::WA_NoMousePropagation);
        // Held as a QPointer: a view that is destroyed turns null here and no longer matches in
        // ViewEvent.
        views_.emplace_back(view);
    }

protected:
    // Returning true keeps the event from the widget. Events of a watched viewport take the
    // shorter ViewEvent path, which forwards only pointer events and drops.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != parent())
            return ViewEvent(watched, e);
        // An empty result means that this was no pointer event and the switch goes on; a result of
        // false means that it was handled and the widget shall see it too.
        if (const std::optional<bool> taken = PointerEvent(e))
            return *taken;
        switch (e->type()) {
        case QEvent::KeyPress:
            return Key(static_cast<QKeyEvent*>(e), true);
        case QEvent::KeyRelease:
            return Key(static_cast<QKeyEvent*>(e), false);
        case QEvent::InputMethod:
            // An input method's text is typed text too.
            return !TakesText(static_cast<QInputMethodEvent*>(e)->commitString());
        case QEvent::Drop:
            return DropRefused(static_cast<QDropEvent*>(e));
        case QEvent::Resize:
            Resized();
            return false;
        case QEvent::FocusIn:
            Dispatch(id_, [](TControl& c) { c.DoEnter(); });
            return false;
        case QEvent::FocusOut:
            Dispatch(id_, [](TControl& c) { c.DoExit(); });
            return false;
        case QEvent::Close:
            // Only the flag is written. SetVisible would call back into the widget that is just
            // closing.
            Dispatch(id_, [](TControl& c) { c.visible_ = false; });
            return false;
        default:
            return false;
        }
    }

private:
    bool ViewEvent(QObject* watched, QEvent* e)
    {
        // The filter may be called for an object that is not in the list; its events pass
        // untouched.
        if (std::find(views_.begin(), views_.end(), watched) == views_.end())
            return false;
        if (e->type() == QEvent::Drop)
            return DropRefused(static_cast<QDropEvent*>(e));
        return PointerEvent(e).value_or(false);
    }

    // Whether the control takes Text as typed (nothing to take counts as yes).
    bool TakesText(const QString& text) const
    {
        TControl* c = LiveControl(id_);
        return text.isEmpty() || !c || c->TakesTypedText(rtl::FromQString(text));
    }
    // Dropped text the control would not take as typed is refused.
    bool DropRefused(QDropEvent* e) const
    {
        const QMimeData* data = e->mimeData();
        // Data that carries URLs is left to the widget even when it also has text. The same goes
        // for a drop without text.
        if (!data || !data->hasText() || data->hasUrls() || TakesText(data->text()))
            return false;
        e->ignore();
        return true;
    }

    // The mouse and context-menu events, which the widget and its views
    // both take; nothing for other events.
    std::optional<bool> PointerEvent(QEvent* e)
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return MousePress(static_cast<QMouseEvent*>(e), e->type() == QEvent::MouseButtonDblClick);
        case QEvent::MouseMove:
            return MouseMove(static_cast<QMouseEvent*>(e));
        case QEvent::MouseButtonRelease:
            return MouseRelease(static_cast<QMouseEvent*>(e));
        case QEvent::ContextMenu:
            return ContextMenu(static_cast<QContextMenuEvent*>(e));
        default:
            return std::nullopt;
        }
    }

    // The control mouse events go to: the capturing one, if any.
    static TControl* MouseTarget(TControl& c)
    {
        // The capture is looked up at the time of the event, so when the capturing control is gone
        // or has lost its widget the mouse returns to the control under it.
        TControl* captured = LiveControl(Capture);
        return captured && captured->Widget() ? captured : &c;
    }

    bool MousePress(QMouseEvent* e, bool dbl)
    {
        TMouseButton button;
        if (!ButtonOf(e->button(), button))
            return false;
        // Taken in screen coordinates because the event may come from a viewport and may go to the
        // capturing control; the chosen target then maps the point into its own client area.
        const QPoint global = e->globalPosition().toPoint();
        bool eaten = false;
        Dispatch(id_, [&](TControl& c) {
            // With automatic dragging a left press only starts a pending drag. It is eaten, so
            // neither OnMouseDown nor the widget gets it. A double click is let through to the
            // normal path.
            if (button == mbLeft && !dbl && c.DragMode() == dmAutomatic) {
                DragStart(c, global, false, DragThreshold);
                eaten = true;
                return;
            }
            TControl* t = MouseTarget(c);
            const TControlPoint p = t->ScreenToClient(ToPoint(global));
            // Remembers that a left press began on this very control. Without it a release after a
            // press elsewhere would count as a click in MouseRelease.
            pressed_ = button == mbLeft && t == &c;
            TShiftState shift = ShiftOf(e->modifiers(), e->buttons());
            // DblClick runs before MouseDown, and its handler may free the target. The id taken
            // beforehand tells whether there is still a control to send MouseDown to.
            if (dbl) {
                shift |= 1u << ssDouble;
                const rtl::TObjectId id = rtl::FindLiveId(t);
                t->DblClick();
                if (!LiveControl(id))
                    return;
            }
            t->MouseDown(button, shift, p.X, p.Y);
        });
        return eaten;
    }

    // A control's own pop-up menu shows where the pointer is, naming the
    // control as the menu's PopupComponent.
    bool ContextMenu(QContextMenuEvent* e)
    {
        bool shown = false;
        Dispatch(id_, [&](TControl& c) {
            auto* menu = dynamic_cast<TPopupMenu*>(c.PopupMenu());
            if (!menu || !menu->AutoPopup())
                return;
            // Only a menu that shows up takes the event; without one it goes on to the widget,
            // which may have a menu of its own.
            shown = true;
            menu->SetPopupComponent(&c);
            menu->Popup(e->globalPos().x(), e->globalPos().y());
        });
        return shown;
    }

    bool MouseMove(QMouseEvent* e)
    {
        const QPoint global = e->globalPosition().toPoint();
        // During a drag the moves belong to the drag manager: no OnMouseMove fires and the widget
        // does not see them.
        if (Drag.Pending || Drag.Active) {
            TDispatchScope scope;
            rtl::Application.Guard([&] { DragTo(global); });
            return true;
        }
        Dispatch(id_, [&](TControl& c) {
            TControl* t = MouseTarget(c);
            const TControlPoint p = t->ScreenToClient(ToPoint(global));
            t->MouseMove(ShiftOf(e->modifiers(), e->buttons()), p.X, p.Y);
        });
        return false;
    }

    bool MouseRelease(QMouseEvent* e)
    {
        const QPoint global = e->globalPosition().toPoint();
        // The release that ends a drag is eaten too. For a drag still pending, DragDone just
        // clears the record.
        if (Drag.Pending || Drag.Active) {
            TDispatchScope scope;
            rtl::Application.Guard([&] { DragDone(true, global); });
            return true;
        }
        TMouseButton button;
        if (!ButtonOf(e->button(), button))
            return false;
        // Cleared on the release of a known button, so one press gives at most one Click.
        const bool wasPressed = std::exchange(pressed_, false);
        Dispatch(id_, [&](TControl& c) {
            TControl* t = MouseTarget(c);
            const rtl::TObjectId id = rtl::FindLiveId(t);
            const TControlPoint p = t->ScreenToClient(ToPoint(global));
            t->MouseUp(button, ShiftOf(e->modifiers(), e->buttons()), p.X, p.Y);
            // The handler may have freed the control.
            t = LiveControl(id);
            // A click needs a left press and release on the same live control, with the pointer
            // inside its bounds. The right and lower edges are outside: with a width of 80, X = 79
            // clicks and X = 80 does not. ownClicks_ turns this Click off.
            if (t == &c && wasPressed && button == mbLeft && !t->ownClicks_ && p.X >= 0 && p.Y >= 0 &&
                p.X < t->Width() && p.Y < t->Height())
                t->Click();
        });
        return false;
    }

    // Offers the key to a previewing form and then to the control, as KeyDown or KeyUp and, for a
    // single character, KeyPress. Handlers get key and ch by reference. Zero swallows the event,
    // an unchanged pair lets the widget have the original event, and any other value sends the
    // widget a new event in its place.
    bool Key(QKeyEvent* e, bool down)
    {
        // The replacement sent further down passes through this same filter. Without the flag the
        // handlers would see it again and could replace it without end.
        if (forwarding_)
            return false;
        const uint16_t vk = VirtualKey(e->key());
        const TShiftState shift = ShiftOf(e->modifiers());
        uint16_t key = vk;
        bool drop = false;
        char typed = 0;
        const QString text = e->text();
        // KeyPress carries one char, so only one-character text with a code from 1 to 255 is
        // offered. Other text is checked with TakesTypedText below.
        if (down && text.size() == 1 && text[0].unicode() > 0 && text[0].unicode() < 256)
            typed = char(text[0].unicode());
        char ch = typed;
        // Qt passes a key the child ignored on to the window. The form has already previewed this
        // one, so its adaptor lets it go straight to the form's widget.
        if (e == PreviewedEvent && PreviewedBy == id_) {
            PreviewedEvent = nullptr;
            return false;
        }
        Dispatch(id_, [&](TControl& c) {
            // A previewing form sees the key first; the control only while
            // both live and the key is left.
            if (TControl* first = KeyPreview ? KeyPreview(c) : nullptr; first && first != &c) {
                const rtl::TObjectId firstId = rtl::FindLiveId(first);
                // The mark is the event's address, which a later event may well reuse, so it must
                // not stay set after this delivery.
                PreviewedEvent = e;
                PreviewedBy = firstId;
                // The mark lasts while this event is delivered.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { PreviewedEvent = nullptr; }, Qt::QueuedConnection);
                if (vk) {
                    if (down)
                        first->KeyDown(key, shift);
                    else
                        first->KeyUp(key, shift);
                }
                // No character follows when the preview changed the key, since ch still belongs to
                // the old one, or when its handler freed the form.
                if (typed && key == vk && LiveControl(firstId) == first)
                    first->KeyPress(ch);
                // vk and typed are tested as well, because key and ch are already zero for a key
                // without a number or a character; a bare zero would then drop keys nobody
                // refused.
                if (LiveControl(id_) != &c || (vk && key == 0) || (typed && ch == 0)) {
                    drop = true;
                    return;
                }
            }
            if (vk) {
                if (down)
                    c.KeyDown(key, shift);
                else
                    c.KeyUp(key, shift);
                // Reached only with a nonzero vk, so a zero here was put in by the handler and
                // means that the key is used up.
                if (key == 0) {
                    drop = true;
                    return;
                }
            }
            // The key handler may have freed the control or changed the key; either way the
            // character no longer applies.
            if (typed && LiveControl(id_) == &c && key == vk) {
                c.KeyPress(ch);
                if (ch == 0)
                    drop = true;
            }
        });
        if (drop)
            return true;
        // Covers text that never reached KeyPress, such as the euro sign, U+20AC, whose code 8364
        // is above 255. Codes below 32 and 127 are control characters and are not asked about.
        if (down && !typed && !text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127)
            if (TControl* c = LiveControl(id_); c && !c->TakesTypedText(rtl::FromQString(text)))
                return true;
        if (key == vk && ch == typed)
            return false;
        // A handler gave another key or character: the widget gets that one.
        QWidget* w = qobject_cast<QWidget*>(parent());
        if (!w)
            return true;
        // An unchanged number keeps the original Qt key. Mapping it back would turn Key_Enter into
        // Key_Return, as both have number 13, and would lose keys that have no number.
        const int qtKey = key == vk ? e->key() : QtKey(key);
        // The cast to uchar matters where char is signed: code 233 is held as -23 and must become
        // U+00E9 again, not a wrapped 16-bit value.
        QString newText = ch != typed ? QString(QChar(uchar(ch))) : text;
        if (key != vk) {
            // Another key: the character it types, if any.
            newText.clear();
            // Letters follow Shift alone: key 65 without Shift gives 65 + 32 = 97, a small a. Keys
            // other than letters, digits and the space get no text.
            if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9') || key == ' ')
                newText = QString(QChar(char16_t((key >= 'A' && key <= 'Z' && !(shift & (1u << ssShift))) ? key + 32 : key)));
        }
        // It can live on the stack because sendEvent delivers before it returns.
        QKeyEvent replacement(e->type(), qtKey, e->modifiers(), newText);
        forwarding_ = true;
        QCoreApplication::sendEvent(w, &replacement);
        forwarding_ = false;
        // The original is eaten, otherwise the widget would act on both keys.
        return true;
    }

    void Resized()
    {
        // When SetBounds caused this resize, the control already holds the new size and nothing
        // happens, which ends the round trip between the two. Only a size that came from Qt
        // differs.
        Dispatch(id_, [](TControl& c) {
            QWidget* w = c.Widget();
            if (!w || (w->width() == c.Width() && w->height() == c.Height()))
                return;
            // Resized from the Qt side (a window the user drags): the control follows.
            c.SetBounds(c.Left(), c.Top(), w->width(), w->height());
        });
    }

    rtl::TObjectId id_;
    std::vector<QPointer<QObject>> views_;
    bool pressed_ = false;
    bool forwarding_ = false;
};

namespace {

// A widget that hands its paint to its control's Paint.
class TPaintWidget : public QWidget {
public:
    // Set by TControl's constructor once the control is registered; until then no live control is
    // found and nothing is painted.
    rtl::TObjectId Control = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // This painter serves the background, the control's Paint and the overlay alike, so it
        // must outlive the guarded part.
        QPainter p(this);
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            TControl* c = LiveControl(Control);
            if (!c)
                return;
            p.fillRect(rect(), platform::ColorToQColor(c->Color(), platform::clBtnFace));
            TCanvas* canvas = c->PaintCanvas();
            if (!canvas)
                return;
            TPaintScope hold;
            canvas->BeginPaintEvent(&p);
            // Ends the paint event even when Paint throws, before the exception reaches the guard.
            // Otherwise the canvas would keep a pointer to a painter that is gone.
            struct EndPaint {
                TCanvas* Canvas;
                ~EndPaint() { Canvas->EndPaintEvent(); }
            } end{canvas};
            c->Paint();
        });
        // Looked up afresh, since the paint handler may have put the control off.
        if (TControl* c = LiveControl(Control))
            if (auto* wc = dynamic_cast<TWidgetCanvas*>(c->PaintCanvas()))
                wc->PaintOverlay(p);
    }
};

} // namespace

// ---- dispatch ---------------------------------------------------------------------

TDispatchScope::TDispatchScope() { ++DispatchDepth; }
TDispatchScope::~TDispatchScope()
{
    // An inner scope returns here, because an outer handler may still be using the objects that
    // were put off.
    if (--DispatchDepth > 0)
        return;
    // The list is emptied before its controls are walked, so none is queued twice. deleteLater
    // puts the deletion off further, until Qt's event loop handles it, when the frames that called
    // the handlers have returned.
    for (TControl* c : std::exchange(DoomedControls(), {}))
        (new DoomedCarrier(c))->deleteLater();
    for (rtl::TComponent* c : std::exchange(DoomedComponents(), {}))
        (new DoomedCarrier(c))->deleteLater();
}
int TDispatchScope::Depth() { return DispatchDepth; }

TPaintScope::TPaintScope()
{
    // Also holds messages, so that a handler cannot pump them in the middle of a paint. The
    // destructor undoes both in the reverse order.
    ++PaintDepth;
    rtl::HoldMessages();
}
TPaintScope::~TPaintScope()
{
    rtl::ReleaseMessages();
    --PaintDepth;
}
bool TPaintScope::Painting() { return PaintDepth > 0; }

namespace {
// Open scopes, innermost last; KeepForCaller asks only that one.
std::vector<TEventsToCaller*> CallerScopes;
TApplicationExceptionHook ApplicationHook = nullptr;

// The waiting caller comes first and the application hook gets only what it did not keep. False
// means that neither took the exception.
bool ExceptionEvent(std::exception_ptr e) { return KeepForCaller(e) || (ApplicationHook && ApplicationHook(e)); }
void InstallExceptionEvent()
{
    // Both TEventsToCaller and SetApplicationExceptionHook ask for this; the flag makes it happen
    // once.
    static bool installed = false;
    if (!std::exchange(installed, true))
        rtl::Application.SetExceptionEvent(ExceptionEvent);
}
} // namespace

namespace {
// Nested event loops and message pumps running now.
int LoopLevel() { return QThread::currentThread()->loopLevel() + rtl::PumpDepth(); }
} // namespace

// Stores an exception for the innermost waiting caller, to be thrown again by Rethrow. With a
// scope made at depth 2, one caught at depth 3 is kept, while one at depth 4 or in a nested loop
// is not. Only the first is kept; a second goes on to the hook.
bool KeepForCaller(std::exception_ptr e)
{
    if (CallerScopes.empty())
        return false;
    TEventsToCaller* s = CallerScopes.back();
    // Only the dispatch the call itself set off, one level in, and not one
    // of a loop (a modal form's, a pump's) the call runs.
    if (s->kept_ || TDispatchScope::Depth() != s->depth_ + 1 || LoopLevel() != s->loops_)
        return false;
    s->kept_ = e;
    return true;
}

// Depth and loop level are recorded as they stand before the call, as KeepForCaller compares
// against them.
TEventsToCaller::TEventsToCaller() : depth_(TDispatchScope::Depth()), loops_(LoopLevel())
{
    InstallExceptionEvent();
    CallerScopes.push_back(this);
}
// Does not throw: an exception that was kept but not rethrown is dropped here. So the owner has to
// call Rethrow after the call it wraps.
TEventsToCaller::~TEventsToCaller() { CallerScopes.erase(std::find(CallerScopes.begin(), CallerScopes.end(), this)); }
void TEventsToCaller::Rethrow()
{
    // Emptied before throwing, so a second Rethrow does nothing.
    if (std::exception_ptr e = std::exchange(kept_, nullptr))
        std::rethrow_exception(e);
}

void SetApplicationExceptionHook(TApplicationExceptionHook hook)
{
    ApplicationHook = hook;
    InstallExceptionEvent();
}

// ---- cursors and hints --------------------------------------------------------------

namespace {

const struct {
    TCursor Value;
    const char* Name;
} Cursors[] = {
    {crDefault, "crDefault"},     {crArrow, "crArrow"},       {crCross, "crCross"},         {crIBeam, "crIBeam"},
    {crSizeNESW, "crSizeNESW"},   {crSizeNS, "crSizeNS"},     {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
    {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},         {crNoDrop, "crNoDrop"},
    {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},     {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},
    {crNo, "crNo"},               {crAppStart, "crAppStart"}, {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
    {crSizeAll, "crSizeAll"},     {crSize, "crSize"},         {crNone, "crNone"},
};

// Several cursors share a Qt shape, so a shape cannot be turned back into a cursor. Values without
// a case here, crDefault and crSize among them, show the arrow.
Qt::CursorShape ShapeOf(TCursor c)
{
    switch (c) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragMoveCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

bool CursorToIdent(int32_t cursor, std::string& ident)
{
    // On false, ident keeps its old value; CursorToString relies on the result and not on the
    // text.
    for (const auto& c : Cursors)
        if (c.Value == cursor) {
            ident = c.Name;
            return true;
        }
    return false;
}

bool IdentToCursor(std::string_view ident, int32_t& cursor)
{
    for (const auto& c : Cursors)
        if (rtl::SameText(ident, c.Name)) {
            cursor = c.Value;
            return true;
        }
    return false;
}

std::string CursorToString(TCursor cursor)
{
    std::string s;
    // A value without a name is written as its number, which StringToCursor reads back, so the two
    // round-trip.
    return CursorToIdent(cursor, s) ? s : rtl::IntToStr(cursor);
}

TCursor StringToCursor(const std::string& s)
{
    int32_t c = 0;
    // Names are tried first, without regard to case; any other text must be a number, and StrToInt
    // decides what happens if it is not.
    return IdentToCursor(s, c) ? TCursor(c) : TCursor(rtl::StrToInt(s));
}

std::string GetShortHint(const std::string& hint)
{
    // For "Save|Saves the file" this gives "Save" and GetLongHint "Saves the file". Without a bar
    // both give the whole hint.
    const size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(0, bar);
}

std::string GetLongHint(const std::string& hint)
{
    // Splits at the first bar only, so "a|b|c" gives "b|c".
    const size_t bar = hint.find('|');
    return bar == std::string::npos ? hint : hint.substr(bar + 1);
}

// ---- drag objects -----------------------------------------------------------------

TDragControlObject::TDragControlObject(TControl* control) : control_(rtl::RegisterObject(control)) {}
// Null once the control has been freed or put off, so callers must check it.
TControl* TDragControlObject::Control() const { return LiveControl(control_); }

bool IsDragObject(const rtl::TObject* sender) { return sender && sender->InheritsFrom(TDragObject::StaticClass()); }

// ---- TControl ---------------------------------------------------------------------

TControl::TControl(rtl::TComponent* AOwner) : TControl(AOwner, nullptr) {}

TControl::TControl(rtl::TComponent* AOwner, QWidget* widget)
    : rtl::TComponent(AOwner), widget_(widget ? widget : new QWidget), font_(std::make_unique<TFont>())
{
    // Checked before the control is registered or listed. The widget has to be deleted by hand,
    // because a constructor that throws does not run its destructor.
    if (AllControls().size() >= MaxControls) {
        delete widget_.data();
        throw rtl::EOutOfResources("Too many controls");
    }
    const rtl::TObjectId id = rtl::RegisterObject(this);
    if (auto* paint = dynamic_cast<TPaintWidget*>(widget_.data()))
        paint->Control = id;
    auto* adaptor = new TControlAdaptor(id, widget_);
    widget_->installEventFilter(adaptor);
    widget_->setMouseTracking(true);
    // Scroll areas get their mouse events on the viewport; a scroll box's
    // children are controls of their own.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget_.data()); area && !qobject_cast<QScrollArea*>(area))
        adaptor->Watch(area->viewport());
    // The control deletes its widget itself; closing a window must only hide it.
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    // Any direct change of the font ends following the parent's. SetParentFont goes through here
    // too and has to set the flag again afterwards.
    font_->OnChange = [this](rtl::TObject*) {
        parentFont_ = false;
        ApplyFont();
    };
    AllControls().push_back(this);
}

TControl::~TControl()
{
    auto& all = AllControls();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    // A drag cannot go on without its source, so the whole record is cleared and no end handler
    // runs.
    if (Drag.Source && rtl::FindObject(Drag.Source) == this)
        Drag = {};
    // Leaves the parent while the widget still exists, as RemoveControl hides and unparents it;
    // the widget is deleted last.
    if (parent_)
        parent_->RemoveControl(this);
    delete widget_.data();
}

namespace {
// The ids of a component put off and of everything it owns go now; its
// controls hide.
void DropComponentIds(rtl::TComponent& c)
{
    // Copied first: Free takes a control out of its owner's list, which would upset a walk by
    // index.
    std::vector<rtl::TComponent*> owned;
    for (int i = 0; i < c.ComponentCount(); ++i)
        owned.push_back(c.Components(i));
    for (rtl::TComponent* o : owned) {
        if (auto* control = dynamic_cast<TControl*>(o))
            control->Free();  // put off on its own
        else
            DropComponentIds(*o);
    }
    rtl::DropObjectId(&c);
}

// The data modules C owns run their OnDestroy (by id: a handler may free
// any of them).
void AnnounceOwnedModules(rtl::TComponent& c)
{
    std::vector<rtl::TObjectId> modules;
    for (int i = 0; i < c.ComponentCount(); ++i)
        if (auto* m = dynamic_cast<TDataModule*>(c.Components(i)))
            modules.push_back(rtl::FindLiveId(m));
    for (rtl::TObjectId id : modules)
        if (auto* m = dynamic_cast<TDataModule*>(rtl::FindObject(id)))
            m->AnnounceDestruction();
}

// The controls C owns (directly or through components) are told they go,
// then its data modules.
void AnnounceOwnedControls(rtl::TComponent& c)
{
    std::vector<rtl::TObjectId> owned;
    for (int i = 0; i < c.ComponentCount(); ++i) {
        rtl::TComponent* o = c.Components(i);
        // A control put off has no id and is past telling.
        if (dynamic_cast<TControl*>(o))
            owned.push_back(rtl::FindLiveId(o));
        else if (OwnsControls(*o))
            owned.push_back(rtl::RegisterObject(o));
    }
    // An earlier handler may have freed an object further down. FindObject then finds nothing,
    // both casts fail and it is skipped.
    for (rtl::TObjectId id : owned) {
        rtl::TObject* o = rtl::FindObject(id);
        if (auto* control = dynamic_cast<TControl*>(o))
            control->AnnounceDestruction();
        else if (auto* component = dynamic_cast<rtl::TComponent*>(o))
            AnnounceOwnedControls(*component);
    }
    AnnounceOwnedModules(c);
}

// Scripts free controls through Free, which may put them off; so is a
// component that owns controls, freed while a dispatch runs.
[[maybe_unused]] const bool FreeHookSet = [] {
    // True tells the caller that the object has been dealt with; false leaves the deletion to it.
    // Controls are always handled by their own Free.
    rtl::SetFreeHook([](rtl::TObject* obj) {
        if (auto* c = dynamic_cast<TControl*>(obj)) {
            c->Free();
            return true;
        }
        auto* component = dynamic_cast<rtl::TComponent*>(obj);
        if (!component)
            return false;
        const rtl::TObjectId id = rtl::FindLiveId(component);
        AnnounceDestruction(component);
        // Its own handler freed it.
        if (id && rtl::FindObject(id) != obj)
            return true;
        // Outside a dispatch, or with no controls below it, the component can be deleted at once
        // by the caller; the announcement has already been made.
        if (TDispatchScope::Depth() == 0 || !OwnsControls(*component))
            return false;
        // Taken from its owner first, or the owner's destructor could delete it while it waits in
        // the queue.
        if (component->Owner())
            component->Owner()->RemoveComponent(component);
        DropComponentIds(*component);
        DoomedComponents().push_back(component);
        return true;
    });
    return true;
}();

} // namespace

void AnnounceDestruction(rtl::TObject* obj)
{
    if (auto* control = dynamic_cast<TControl*>(obj)) {
        control->AnnounceDestruction();
        return;
    }
    auto* component = dynamic_cast<rtl::TComponent*>(obj);
    if (!component)
        return;
    const rtl::TObjectId id = rtl::FindLiveId(component);
    // A module's own event runs before the controls it owns are told.
    if (auto* module = dynamic_cast<TDataModule*>(component))
        module->AnnounceDestruction();
    // Its own handler may have freed it.
    if (!id || rtl::FindObject(id) == component)
        AnnounceOwnedControls(*component);
}

void TControl::AnnounceDestruction()
{
    // A control can be reached both through its owner and through its parent; the flag lets its
    // handlers run once.
    if (announced_ || doomed_)
        return;
    // Set before the handler runs. If that handler frees this same control, Free finds the
    // announcement made, sees the open scope and puts the control off without coming round again.
    announced_ = true;
    // Frees the handlers ask for wait for the scope's end.
    TDispatchScope scope;
    rtl::Application.Guard([&] { BeforeDestruction(); });
    // The handler freed the control. Doom has already dropped the ids below it, so there is nobody
    // left to tell.
    if (doomed_)
        return;
    // By id: a handler may free any of them.
    std::vector<rtl::TObjectId> held;
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TControl*>(Components(i)))
            held.push_back(rtl::FindLiveId(c));
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_)
            held.push_back(rtl::FindLiveId(c));
    for (rtl::TObjectId id : held)
        if (auto* c = dynamic_cast<TControl*>(rtl::FindObject(id)))
            c->AnnounceDestruction();
    AnnounceOwnedModules(*this);
}

void TControl::Free()
{
    AnnounceDestruction();
    // A handler freed it meanwhile.
    if (doomed_)
        return;
    // No dispatch is running, so nothing on the stack can still be using the control.
    if (TDispatchScope::Depth() == 0) {
        delete this;
        return;
    }
    if (doomed_)
        return;
    // Nobody but the carrier deletes it now.
    if (Owner())
        Owner()->RemoveComponent(this);
    if (parent_)
        parent_->RemoveControl(this);
    // Drops the ids before queuing, so lookups by id already miss the control while it waits for
    // deletion.
    Doom();
    DoomedControls().push_back(this);
}

void TControl::Doom()
{
    if (doomed_)
        return;
    // Set before going down, so that a child both owned and held by this control is handled once.
    // Children stay in their lists and are not queued: the destructors above them delete them.
    doomed_ = true;
    // Read before DropObjectId below, as capture and drag are compared with it.
    const rtl::TObjectId id = rtl::FindLiveId(this);
    if (Capture == id)
        Capture = 0;
    if (id && Drag.Source == id)
        Drag = {};
    for (int i = 0; i < ComponentCount(); ++i) {
        if (auto* c = dynamic_cast<TControl*>(Components(i)))
            c->Doom();
        else
            rtl::DropObjectId(Components(i));
    }
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* c : w->controls_)
            c->Doom();
    // From here LiveControl finds nothing for the old id, which is how pending code notices that
    // the control has gone.
    rtl::DropObjectId(this);
    if (widget_)
        widget_->hide();
}

void TControl::DetachWidget(bool Dying)
{
    // When the widget is already being destroyed, its adaptor goes with it as a child. Otherwise
    // the adaptor must go now, or a widget that lives on would keep sending events to this
    // control.
    if (!Dying)
        DetachAdaptor();
    // Clears the pointer without deleting the widget, so the destructor's delete gets null.
    widget_.clear();
}

void TControl::WatchViewport(QWidget* View)
{
    if (QWidget* w = widget_.data(); w && View)
        for (QObject* child : w->children())
            if (auto* adaptor = dynamic_cast<TControlAdaptor*>(child)) {
                adaptor->Watch(View);
                break;
            }
}

void TControl::DetachAdaptor()
{
    QWidget* w = widget_.data();
    if (!w)
        return;
    for (QObject* child : w->children())
        if (auto* adaptor = dynamic_cast<TControlAdaptor*>(child)) {
            // The loop has to stop after the delete, since that changes the children list it is
            // walking.
            w->removeEventFilter(adaptor);
            delete adaptor;
            break;
        }
}

void TControl::TakeWidgetGeometry()
{
    if (!widget_)
        return;
    // Copies the widget's geometry straight into the fields. Going through SetBounds would fire
    // Resize and realign for a move that has already happened.
    const QRect g = widget_->geometry();
    left_ = g.x();
    top_ = g.y();
    width_ = g.width();
    height_ = g.height();
}

void SetKeyPreviewHook(TKeyPreviewHook hook) { KeyPreview = hook; }

TControl* ControlOfWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    for (QObject* child : widget->children())
        if (auto* adaptor = dynamic_cast<TControlAdaptor*>(child)) {
            // A widget may have outlived its link with the control, so the control must still name
            // this widget as its own.
            TControl* c = LiveControl(adaptor->Id());
            return c && c->Widget() == widget ? c : nullptr;
        }
    return nullptr;
}

void TControl::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation)
{
    rtl::TComponent::Notification(AComponent, Operation);
}

rtl::TComponent* TControl::GetParentComponent() const { return parent_; }
// A component that cannot hold controls casts to null, which leaves the control without a parent.
void TControl::SetParentComponent(rtl::TComponent* Value) { SetParent(dynamic_cast<TWinControl*>(Value)); }

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == parent_)
        return;
    // Walks such as ContainsControl and CanFocus follow the parents up to null; a ring would keep
    // them going for ever.
    if (AParent && (AParent == this || (dynamic_cast<TWinControl*>(this) &&
                                         static_cast<TWinControl*>(this)->ContainsControl(AParent))))
        throw EInvalidOperation("A control cannot have itself or a child as its parent");
    // Leaves the old parent first. InsertControl then calls SetParent(nullptr), which returns at
    // once because parent_ is null by now.
    if (parent_)
        parent_->RemoveControl(this);
    if (AParent)
        AParent->InsertControl(this);
}

void TControl::ApplyGeometry()
{
    if (widget_)
        widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight)
{
    ALeft = Position(ALeft);
    ATop = Position(ATop);
    AWidth = Extent(AWidth);
    AHeight = Extent(AHeight);
    const bool resized = AWidth != width_ || AHeight != height_;
    // Stops the calls that Realign and Resized make with bounds the control already has.
    if (!resized && ALeft == left_ && ATop == top_)
        return;
    // Stored before ApplyGeometry, because the Qt resize event may arrive inside it and Resized
    // compares the widget with these fields.
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    ApplyGeometry();
    // An aligned control cannot keep arbitrary bounds, so its parent lays out again, unless the
    // parent's own Realign is what set them.
    if (parent_ && align_ != alNone && !parent_->aligning_)
        parent_->Realign();
    if (parent_)
        parent_->ControlsChanged();
    if (!resized)
        return;
    // Children are laid out before Resize, so OnResize sees them in their new places.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->Realign();
    // SetBounds is also called from plain code; with the scope a handler that frees this control
    // only puts it off.
    TDispatchScope scope;
    Resize();
}

TControlPoint TControl::ClientToScreen(TControlPoint p) const
{
    if (!widget_)
        return p;
    return ToPoint(widget_->mapToGlobal(QPoint(p.X, p.Y)));
}

TControlPoint TControl::ScreenToClient(TControlPoint p) const
{
    if (!widget_)
        return p;
    return ToPoint(widget_->mapFromGlobal(QPoint(p.X, p.Y)));
}

void TControl::SetAlign(int32_t v)
{
    if (v < alNone || v > alClient)
        throw rtl::ERangeError("Range check error");
    if (align_ == TAlign(v))
        return;
    align_ = TAlign(v);
    if (parent_)
        parent_->Realign();
}

void TControl::SetVisible(bool v)
{
    const bool changed = v != visible_;
    visible_ = v;
    // A window that was never shown is left alone when told to hide. Once it has been shown, or
    // has a parent, both values reach the widget.
    if (widget_ && (parent_ || v || shown_)) {
        shown_ = shown_ || v;
        widget_->setVisible(v);
    }
    // Realign passes over hidden controls, so the change gives up or claims space at the parent's
    // edge.
    if (changed && parent_ && align_ != alNone)
        parent_->Realign();
    if (changed && parent_)
        parent_->ControlsChanged();
}

void TControl::SetEnabled(bool v)
{
    enabled_ = v;
    if (widget_)
        widget_->setEnabled(v);
}

void TControl::SetText(const std::string& v)
{
    text_ = v;
    // Only a control without a parent is a window with a title.
    if (widget_ && !parent_)
        widget_->setWindowTitle(rtl::ToQString(v));
    if (widget_)
        widget_->update();
}

void TControl::ApplyColor()
{
    if (!widget_)
        return;
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, platform::ColorToQColor(color_, platform::clBtnFace));
    widget_->setPalette(pal);
    widget_->update();
    // Children that take their parent's colour follow it.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* child : w->controls_)
            if (child->parentColor_ && child->color_ != color_)
                child->TakeColor(color_);
}

// Changes the colour but leaves parentColor_ alone, so a child that takes its parent's colour goes
// on doing so; SetColor clears the flag first. Through ApplyColor the change runs down the tree.
void TControl::TakeColor(TColor v)
{
    color_ = v;
    if (auto* w = dynamic_cast<TWinControl*>(this))
        w->Brush().SetColor(v);
    ApplyColor();
}

void TControl::SetColor(TColor v)
{
    parentColor_ = false;
    TakeColor(v);
}

void TControl::ApplyFont()
{
    if (widget_)
        widget_->setFont(font_->ToQFont());
    // Children that take their parent's font follow it.
    if (auto* w = dynamic_cast<TWinControl*>(this))
        for (TControl* child : w->controls_)
            if (child->parentFont_)
                child->SetParentFont(true);
}

void TControl::SetParentColor(bool v)
{
    parentColor_ = v;
    if (v && parent_)
        TakeColor(parent_->Color());
}

void TControl::SetParentFont(bool v)
{
    // The font's OnChange applies it (and clears parentFont_).
    if (v && parent_)
        font_->Assign(parent_->Font());
    // Written last, because the assignment above has just cleared it.
    parentFont_ = v;
}

void TControl::SetParentShowHint(bool v)
{
    parentShowHint_ = v;
    // SetShowHint clears parentShowHint_, so the flag has to be set again after it.
    if (v && parent_)
        SetShowHint(parent_->ShowHint()), parentShowHint_ = true;
}

void TControl::SetHint(const std::string& v)
{
    hint_ = v;
    SetShowHint(showHint_);
}

void TControl::SetShowHint(bool v)
{
    showHint_ = v;
    parentShowHint_ = false;
    // Only the part before the bar is shown; an empty tool tip turns it off.
    if (widget_)
        widget_->setToolTip(v ? rtl::ToQString(GetShortHint(hint_)) : QString());
}

void TControl::SetCursor(int32_t v)
{
    cursor_ = TCursor(v);
    if (widget_)
        widget_->setCursor(ShapeOf(cursor_));
}

void TControl::SetDragMode(int32_t v)
{
    if (v < dmManual || v > dmAutomatic)
        throw rtl::ERangeError("Range check error");
    dragMode_ = TDragMode(v);
}

// Held by id and not owned, so a menu that has been freed reads as null.
rtl::TComponent* TControl::PopupMenu() const { return dynamic_cast<rtl::TComponent*>(rtl::FindObject(popupMenu_)); }
void TControl::SetPopupMenu(rtl::TComponent* v) { popupMenu_ = rtl::RegisterObject(v); }

bool TControl::MouseCapture() const { return Capture && LiveControl(Capture) == this; }
void TControl::SetMouseCapture(bool v)
{
    // Taking the capture replaces whoever had it, but only the holder can give it up: false on
    // another control changes nothing.
    if (v)
        Capture = rtl::RegisterObject(this);
    else if (MouseCapture())
        Capture = 0;
}

void TControl::BringToFront()
{
    // The end of the list is the front, as the hit tests walk from the back. TabOrder counts along
    // the same list, so this can change the tab order too.
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.push_back(this);
    }
    // A window's stacking is the window manager's.
    if (widget_ && parent_)
        widget_->raise();
}

void TControl::SendToBack()
{
    // The start of the list is the back, which the hit tests reach last.
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        list.insert(list.begin(), this);
    }
    if (widget_ && parent_)
        widget_->lower();
}

void TControl::Invalidate()
{
    if (widget_)
        widget_->update();
}

void TControl::Repaint()
{
    if (!widget_)
        return;
    // Never a paint inside a paint.
    if (TPaintScope::Painting())
        widget_->update();
    else
        widget_->repaint();
}

void TControl::Update()
{
    // Delivers the widget's waiting update requests now. Does nothing without one, and nothing
    // during a paint, which would otherwise start a second.
    if (widget_ && !TPaintScope::Painting())
        QCoreApplication::sendPostedEvents(widget_, QEvent::UpdateRequest);
}

int32_t TControl::Perform(uint32_t Msg, int64_t, int64_t)
{
    // The one message answered here; others give 0 and the two parameters are not used.
    return Msg == WM_GETTEXTLENGTH ? GetTextLen() : 0;
}

// Handlers are kept by id, so one that has been freed reads as null and its event simply does not
// fire.
rtl::TObject* TControl::Handler(TControlEvent e) const { return rtl::FindObject(handlers_[size_t(e)]); }
void TControl::SetHandler(TControlEvent e, rtl::TObject* method) { handlers_[size_t(e)] = rtl::RegisterObject(method); }

template <class M>
M* MethodOf(const TControl& c, TControlEvent e)
{
    // A handler of another method type casts to null and is not called.
    return dynamic_cast<M*>(c.Handler(e));
}

void TControl::FireNotify(TControlEvent e)
{
    if (auto* m = MethodOf<rtl::TNotifyMethod>(*this, e))
        m->Notify(this);
}

void TControl::Click()
{
    // Click can also be called from plain code, where no scope is open and a handler freeing the
    // control would delete it in mid-call.
    TDispatchScope scope;
    FireNotify(TControlEvent::OnClick);
}
void TControl::DblClick()
{
    TDispatchScope scope;
    FireNotify(TControlEvent::OnDblClick);
}
void TControl::Resize() { FireNotify(TControlEvent::OnResize); }
void TControl::DoEnter() { FireNotify(TControlEvent::OnEnter); }
void TControl::DoExit() { FireNotify(TControlEvent::OnExit); }
void TControl::Paint() { FireNotify(TControlEvent::OnPaint); }

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (auto* m = MethodOf<TMouseMethod>(*this, TControlEvent::OnMouseDown))
        m->Mouse(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    if (auto* m = MethodOf<TMouseMoveMethod>(*this, TControlEvent::OnMouseMove))
        m->MouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (auto* m = MethodOf<TMouseMethod>(*this, TControlEvent::OnMouseUp))
        m->Mouse(this, Button, Shift, X, Y);
}
void TControl::KeyDown(uint16_t& Key, TShiftState Shift)
{
    if (auto* m = MethodOf<TKeyMethod>(*this, TControlEvent::OnKeyDown))
        m->Key(this, Key, Shift);
}
void TControl::KeyUp(uint16_t& Key, TShiftState Shift)
{
    if (auto* m = MethodOf<TKeyMethod>(*this, TControlEvent::OnKeyUp))
        m->Key(this, Key, Shift);
}
void TControl::KeyPress(char& Key)
{
    if (auto* m = MethodOf<TKeyPressMethod>(*this, TControlEvent::OnKeyPress))
        m->KeyPress(this, Key);
}

void TControl::DragOver(rtl::TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept)
{
    // Without a handler the control refuses. With one, Accept starts as true, so a handler that
    // leaves it alone accepts.
    Accept = false;
    if (auto* m = MethodOf<TDragOverMethod>(*this, TControlEvent::OnDragOver)) {
        Accept = true;
        m->DragOver(this, Source, X, Y, State, Accept);
    }
}

void TControl::DragDrop(rtl::TObject* Source, int32_t X, int32_t Y)
{
    TDispatchScope scope;
    if (auto* m = MethodOf<TDragDropMethod>(*this, TControlEvent::OnDragDrop))
        m->DragDrop(this, Source, X, Y);
}

void TControl::DoEndDrag(rtl::TObject* Target, int32_t X, int32_t Y)
{
    if (auto* m = MethodOf<TEndDragMethod>(*this, TControlEvent::OnEndDrag))
        m->EndDrag(this, Target, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject)
{
    // The handler may put its own object in here; if it stays null, Activate makes one for the
    // control.
    if (auto* m = MethodOf<TStartDragMethod>(*this, TControlEvent::OnStartDrag))
        m->StartDrag(this, DragObject);
}

void TControl::BeginDrag(bool Immediate, int32_t Threshold)
{
    TDispatchScope scope;
    // A negative threshold stands for the default of 5. The drag is measured from where the mouse
    // is now.
    DragStart(*this, QCursor::pos(), Immediate, Threshold < 0 ? DragThreshold : Threshold);
}

void TControl::EndDrag(bool Drop)
{
    // Only the source of the current drag can end it; for other controls the call does nothing.
    if (Dragging()) {
        TDispatchScope scope;
        DragDone(Drop, Drag.Last);
    }
}

bool TControl::Dragging() const { return (Drag.Active || Drag.Pending) && LiveControl(Drag.Source) == this; }

// ---- the drag manager ----------------------------------------------------------------

namespace {

// What the drag's handlers see as its source: the control for a control's
// own drag object, else the object.
rtl::TObject* DragSourceObject()
{
    rtl::TObject* obj = rtl::FindObject(Drag.Object);
    if (auto* d = dynamic_cast<TDragControlObject*>(obj))
        return d->Control();
    return obj;
}

void Activate()
{
    TControl* source = LiveControl(Drag.Source);
    if (!source)
        return void(Drag = {});
    // Switched before the start handler runs, so a BeginDrag called from it finds a drag in
    // progress and does nothing.
    Drag.Pending = false;
    Drag.Active = true;
    TDragObject* object = nullptr;
    const rtl::TObjectId sourceId = Drag.Source;
    source->DoStartDrag(object);
    // The handler freed the source or ended the drag. Carrying on would write an object into a
    // record that is no longer this drag's.
    if (!LiveControl(sourceId) || Drag.Source != sourceId)
        return;
    if (!object) {
        Drag.Own = std::make_unique<TDragControlObject>(source);
        object = Drag.Own.get();
    }
    Drag.Object = rtl::RegisterObject(object);
}

void DragStart(TControl& source, QPoint start, bool immediate, int threshold)
{
    // One drag at a time: a second start is ignored and the first goes on.
    if (Drag.Active || Drag.Pending)
        return;
    Drag = {};
    Drag.Source = rtl::RegisterObject(&source);
    Drag.Start = Drag.Last = start;
    Drag.Threshold = threshold;
    Drag.Pending = true;
    if (immediate)
        Activate();
}

void DragTo(QPoint global)
{
    Drag.Last = global;
    if (Drag.Pending) {
        // Counts the sum of both distances. With a threshold of 5 and a start at (10, 10), the
        // point (12, 12) gives 4 and waits, while (13, 12) gives 5 and starts the drag.
        if ((global - Drag.Start).manhattanLength() < Drag.Threshold)
            return;
        Activate();
        if (!Drag.Active)
            return;
    }
    TControl* target = FindDragTarget(ToPoint(global), false);
    const rtl::TObjectId targetId = rtl::FindLiveId(target);
    // On a change the old target hears dsDragLeave and its answer is thrown away, then the new one
    // hears dsDragEnter.
    if (targetId != Drag.Target) {
        if (TControl* old = LiveControl(Drag.Target)) {
            const TControlPoint p = old->ScreenToClient(ToPoint(global));
            bool accept = false;
            old->DragOver(DragSourceObject(), p.X, p.Y, dsDragLeave, accept);
        }
        Drag.Target = targetId;
        Drag.Accepted = false;
        if (TControl* t = LiveControl(targetId)) {
            const TControlPoint p = t->ScreenToClient(ToPoint(global));
            t->DragOver(DragSourceObject(), p.X, p.Y, dsDragEnter, Drag.Accepted);
        }
    }
    // Looked up again, because the enter handler may have freed the target or ended the drag. A
    // new target gets dsDragMove right after dsDragEnter, and this later answer is the one that
    // counts.
    if (TControl* t = LiveControl(Drag.Target)) {
        const TControlPoint p = t->ScreenToClient(ToPoint(global));
        bool accept = false;
        t->DragOver(DragSourceObject(), p.X, p.Y, dsDragMove, accept);
        Drag.Accepted = accept;
    }
}

void DragDone(bool drop, QPoint global)
{
    // The mouse never moved far enough, as in a plain click on a control with automatic dragging,
    // so no handler hears of it.
    if (!Drag.Active) {
        Drag = {};
        return;
    }
    // Brings the target and its answer up to date for the point of the drop. A cancelled drag
    // skips this.
    if (drop)
        DragTo(global);
    // Taken out first: the handlers may start another drag.
    TDragging done = std::move(Drag);
    // Moving empties only the owned object and leaves the plain fields set, so the record still
    // needs clearing. The drag object itself lives on in done until this function returns.
    Drag = {};
    rtl::TObject* object = rtl::FindObject(done.Object);
    if (auto* d = dynamic_cast<TDragControlObject*>(object))
        object = d->Control();
    // Null when the drag is cancelled or the target refused; the source then gets a null target
    // and the point (0, 0).
    TControl* target = drop && done.Accepted ? LiveControl(done.Target) : nullptr;
    TControlPoint p{};
    if (target) {
        p = target->ScreenToClient(ToPoint(global));
        const rtl::TObjectId targetId = done.Target;
        target->DragDrop(object, p.X, p.Y);
        // The drop handler may have freed the target, in which case the source is told of none.
        target = LiveControl(targetId);
    }
    if (TControl* source = LiveControl(done.Source))
        source->DoEndDrag(target, target ? p.X : 0, target ? p.Y : 0);
}

// The deepest visible control of C's children under the screen point.
TControl* ChildAt(TControl* c, QPoint global, bool allowDisabled, bool windowsOnly)
{
    auto* w = dynamic_cast<TWinControl*>(c);
    if (!w)
        return c;
    // Goes from the last child, which is in front, and descends into the first match. A disabled
    // child that is not allowed is passed over, so the point may fall to a sibling behind it or to
    // the parent itself.
    for (int i = w->ControlCount() - 1; i >= 0; --i) {
        TControl* child = w->Controls(i);
        QWidget* cw = child->Widget();
        if (!cw || !cw->isVisible() || (!child->Enabled() && !allowDisabled) || child->Doomed())
            continue;
        if (windowsOnly && !dynamic_cast<TWinControl*>(child))
            continue;
        if (cw->rect().contains(cw->mapFromGlobal(global)))
            return ChildAt(child, global, allowDisabled, windowsOnly);
    }
    return c;
}

TControl* ControlAt(QPoint global, bool allowDisabled, bool windowsOnly)
{
    const auto& all = AllControls();
    // Looks at parentless controls, newest first, and lets ChildAt go down from there. The order
    // is that of creation, not of the windows on the screen.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TControl* c = *it;
        QWidget* w = c->Widget();
        if (c->Parent() || c->Doomed() || !w || !w->isVisible() || (windowsOnly && !dynamic_cast<TWinControl*>(c)))
            continue;
        if (w->rect().contains(w->mapFromGlobal(global)))
            return ChildAt(c, global, allowDisabled, windowsOnly);
    }
    return nullptr;
}

} // namespace

TControl* GetCaptureControl() { return LiveControl(Capture); }
void SetCaptureControl(TControl* control) { Capture = control ? rtl::RegisterObject(control) : 0; }
TWinControl* FindVCLWindow(TControlPoint pos)
{
    return dynamic_cast<TWinControl*>(ControlAt(QPoint(pos.X, pos.Y), true, true));
}
TControl* FindDragTarget(TControlPoint pos, bool AllowDisabled)
{
    return ControlAt(QPoint(pos.X, pos.Y), AllowDisabled, false);
}
// A handle is the control's object id, as Handle returns it, and not a native window handle.
TWinControl* FindControl(int32_t handle) { return dynamic_cast<TWinControl*>(LiveControl(handle)); }

void CancelDrag()
{
    if (Drag.Active || Drag.Pending) {
        TDispatchScope scope;
        // Without a drop no target is called; an active drag's source still gets its end event.
        DragDone(false, Drag.Last);
    }
}

// ---- TWinControl ------------------------------------------------------------------

TWinControl::TWinControl(rtl::TComponent* AOwner) : TWinControl(AOwner, nullptr) {}

TWinControl::TWinControl(rtl::TComponent* AOwner, QWidget* widget)
    : TControl(AOwner, widget), brush_(std::make_unique<TBrush>())
{
    brush_->SetColor(Color());
}

std::unique_ptr<TWinControl> TWinControl::CreateParented(int32_t ParentWindow)
{
    auto c = std::make_unique<TWinControl>();
    c->SetParentWindow(ParentWindow);
    return c;
}

TWinControl::~TWinControl()
{
    // Children go first, each taking itself off this list; nothing aligns.
    ++alignLevel_;
    // Ends because ~TControl calls RemoveControl, which takes the child off this list.
    while (!controls_.empty()) {
        TControl* c = controls_.back();
        // A child can have another owner. It leaves that owner first, so the owner does not delete
        // it a second time.
        if (c->Owner())
            c->Owner()->RemoveComponent(c);
        delete c;
    }
}

TControl* TWinControl::Controls(int Index) const
{
    if (Index < 0 || Index >= ControlCount())
        throw rtl::EListError(rtl::Format("List index out of bounds (%d)", {Index}));
    return controls_[size_t(Index)];
}

void TWinControl::InsertControl(TControl* AControl)
{
    if (!AControl || AControl->parent_ == this)
        return;
    AControl->SetParent(nullptr);
    AControl->parent_ = this;
    controls_.push_back(AControl);
    if (QWidget* w = AControl->Widget()) {
        // Qt hides a widget and moves it to the origin when its parent changes, so the bounds and
        // visibility are applied again afterwards.
        w->setParent(ChildHost());
        AControl->ApplyGeometry();
        w->setVisible(AControl->visible_);
    }
    // The flags may have been set while there was no parent to follow; the colour, and then the
    // font, are fetched now.
    if (AControl->parentColor_)
        AControl->SetParentColor(true);
    if (AControl->parentFont_)
        AControl->SetParentFont(true);
    if (AControl->align_ != alNone)
        Realign();
    ControlsChanged();
}

void TWinControl::RemoveControl(TControl* AControl)
{
    const auto it = std::find(controls_.begin(), controls_.end(), AControl);
    if (it == controls_.end())
        return;
    controls_.erase(it);
    AControl->parent_ = nullptr;
    if (QWidget* w = AControl->Widget()) {
        // A widget without a parent is a window of its own, so it is hidden first. The control's
        // visible_ stays as it was, and InsertControl shows it again from that.
        w->hide();
        w->setParent(nullptr);
    }
    if (AControl->align_ != alNone)
        Realign();
    ControlsChanged();
}

bool TWinControl::ContainsControl(const TControl* AControl) const
{
    // Starts at the control itself, so a control counts as containing itself.
    for (const TControl* c = AControl; c; c = c->Parent())
        if (c == this)
            return true;
    return false;
}

void TWinControl::GetChildren(const std::function<void(rtl::TComponent*)>& Proc, const rtl::TComponent* Root) const
{
    // Controls placed here but owned by something other than Root are left out.
    for (TControl* c : controls_)
        if (c->Owner() == Root)
            Proc(c);
    TControl::GetChildren(Proc, Root);
}

TControl* TWinControl::ControlAtPos(TControlPoint Pos, bool AllowDisabled) const
{
    // Finds only controls that are not TWinControls, the front one first. Pos is in client
    // coordinates, and the right and lower edges lie outside.
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
        TControl* c = *it;
        if (dynamic_cast<TWinControl*>(c) || !c->Visible() || (!c->Enabled() && !AllowDisabled))
            continue;
        if (Pos.X >= c->Left() && Pos.Y >= c->Top() && Pos.X < c->Left() + c->Width() &&
            Pos.Y < c->Top() + c->Height())
            return c;
    }
    return nullptr;
}

namespace {

bool InsertBefore(const TControl* c1, const TControl* c2, TAlign align)
{
    // Puts the control nearest the edge first: the smallest Top for alTop, the largest lower edge
    // for alBottom. The comparisons are strict, so controls that tie keep their order in the list.
    switch (align) {
    case alTop: return c1->Top() < c2->Top();
    case alBottom: return c1->Top() + c1->Height() > c2->Top() + c2->Height();
    case alLeft: return c1->Left() < c2->Left();
    case alRight: return c1->Left() + c1->Width() > c2->Left() + c2->Width();
    default: return false;
    }
}

} // namespace

// Lays the aligned children around the client area, which shrinks with each one. In a 200 by 100
// area, a top control 20 high gets (0, 0, 200, 20), a left one 50 wide gets (0, 20, 50, 80), and
// an alClient one is left with (50, 20, 150, 80).
void TWinControl::Realign()
{
    // Held off by DisableAlign, or already running: the SetBounds calls below can lead back here
    // through a resize handler.
    if (alignLevel_ > 0 || aligning_)
        return;
    // Clears the flag when a resize handler throws as well; left set, it would stop all later
    // alignment.
    struct Aligning {
        bool& Flag;
        explicit Aligning(bool& f) : Flag(f) { Flag = true; }
        ~Aligning() { Flag = false; }
    } aligning(aligning_);
    TControlRect r = ClientRect();
    for (const TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        // Collected before any control moves, as the sort reads positions that SetBounds is about
        // to change.
        std::vector<TControl*> list;
        for (TControl* c : controls_) {
            if (c->Align() != align || !c->Visible())
                continue;
            size_t i = 0;
            while (i < list.size() && !InsertBefore(c, list[i], align))
                ++i;
            list.insert(list.begin() + std::ptrdiff_t(i), c);
        }
        for (TControl* c : list) {
            // When the controls before it have used up more than there is, the rest is negative
            // and the control keeps its own size: after two top controls of 60 in a height of 100,
            // the rest is 100 - 120 = -20.
            int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
            if (w < 0 || align == alLeft || align == alRight)
                w = c->Width();
            if (h < 0 || align == alTop || align == alBottom)
                h = c->Height();
            int32_t x = r.Left, y = r.Top;
            // Top and left controls sit at the corner as it was and then move it. Bottom and right
            // ones move the edge first and sit at the new one.
            switch (align) {
            case alTop: r.Top = Position(int64_t(r.Top) + h); break;
            case alBottom: r.Bottom = Position(int64_t(r.Bottom) - h); y = r.Bottom; break;
            case alLeft: r.Left = Position(int64_t(r.Left) + w); break;
            case alRight: r.Right = Position(int64_t(r.Right) - w); x = r.Right; break;
            default: break;
            }
            c->SetBounds(x, y, w, h);
        }
    }
}

void TWinControl::EnableAlign()
{
    // Calls nest, and only the one that brings the level to zero aligns; an extra call does
    // nothing.
    if (alignLevel_ > 0 && --alignLevel_ == 0)
        Realign();
}

bool TWinControl::CanFocus() const
{
    // One hidden or disabled parent is enough to rule the focus out, so the whole chain is
    // checked.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled())
            return false;
    return Widget() != nullptr;
}

bool TWinControl::Focused() const { return Widget() && Widget()->hasFocus(); }

void TWinControl::SetFocus()
{
    if (!CanFocus())
        throw EInvalidOperation("Cannot focus a disabled or invisible window");
    Widget()->setFocus(Qt::OtherFocusReason);
}

void TWinControl::GetTabOrderList(rtl::TList& List) const
{
    std::vector<TWinControl*> children;
    for (TControl* c : controls_)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            children.push_back(w);
    // A control comes before its own children. Controls without a tab stop are left out, but their
    // children are still looked at.
    for (TWinControl* w : children) {
        // The entries are object ids carried in pointer-sized slots. They must not be followed as
        // addresses.
        if (w->TabStop())
            List.Add(reinterpret_cast<void*>(uintptr_t(uint32_t(rtl::RegisterObject(w)))));
        w->GetTabOrderList(List);
    }
}

int32_t TWinControl::Handle() const { return rtl::FindLiveId(this); }

void TWinControl::SetParentWindow(int32_t v)
{
    parentWindow_ = v;
    TWinControl* host = FindControl(v);
    // Only the widget moves into the host: parent_ stays null and the host does not list the
    // control. The last test keeps a control from being put inside one of its own children.
    if (!parent_ && Widget() && host && host != this && !ContainsControl(host)) {
        Widget()->setParent(host->ChildHost());
        ApplyGeometry();
        Widget()->setVisible(Visible());
    }
}

bool TWinControl::Showing() const { return Widget() && Widget()->isVisible(); }

int16_t TWinControl::TabOrder() const
{
    if (!parent_)
        return 0;
    int16_t n = 0;
    // Counts the TWinControls before this one; others, such as graphic controls, take no number.
    // With an edit, a label and a button in the list, the button has order 1.
    for (TControl* c : parent_->controls_) {
        if (c == this)
            return n;
        if (dynamic_cast<TWinControl*>(c))
            ++n;
    }
    return -1;
}

void TWinControl::SetTabOrder(int32_t v)
{
    if (!parent_)
        return;
    auto& list = parent_->controls_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    int32_t n = 0;
    auto it = list.begin();
    // Moves past v TWinControls. In the list A, B, C, setting C to 1 leaves A, B, passes A and
    // inserts before B, giving A, C, B. A negative v puts the control first and one that is too
    // large puts it last.
    for (; it != list.end() && n < v; ++it)
        if (dynamic_cast<TWinControl*>(*it))
            ++n;
    list.insert(it, this);
}

void TWinControl::SetTabStop(bool v)
{
    tabStop_ = v;
    // Either way a click gives focus; the tab key reaches the control only with v set.
    if (Widget())
        Widget()->setFocusPolicy(v ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::SetImeMode(int32_t v)
{
    if (v < imDisable || v > imHanguel)
        throw rtl::ERangeError("Range check error");
    imeMode_ = TImeMode(v);
}

void TWinControl::ScaleBy(int32_t M, int32_t D)
{
    if (D == 0)
        throw rtl::EDivByZero("Division by zero");
    // Multiplies in 64 bits, so large values do not overflow before the division, which cuts
    // towards zero: 25 by 3/2 gives 75 / 2 = 37.
    const auto scale = [&](int32_t v) { return Position(int64_t(v) * M / D); };
    // Without this each child's new bounds would realign its siblings while only some of them are
    // scaled. EnableAlign lays them out once at the end.
    DisableAlign();
    for (TControl* c : std::vector<TControl*>(controls_)) {
        c->SetBounds(scale(c->Left()), scale(c->Top()), scale(c->Width()), scale(c->Height()));
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->ScaleBy(M, D);
    }
    SetBounds(Left(), Top(), scale(Width()), scale(Height()));
    EnableAlign();
}

void TWinControl::ScrollBy(int32_t DeltaX, int32_t DeltaY)
{
    // Walks a copy, since aligning and its handlers may change controls_. The sizes stay the same,
    // so the moves themselves fire no Resize.
    for (TControl* c : std::vector<TControl*>(controls_))
        c->SetBounds(Position(int64_t(c->Left()) + DeltaX), Position(int64_t(c->Top()) + DeltaY), c->Width(), c->Height());
}

void TWinControl::PaintTo(int32_t DC, int32_t X, int32_t Y)
{
    TCanvas* canvas = FromHandle<TCanvas>(DC);
    if (!canvas || !Widget() || TPaintScope::Painting())
        return;
    // Only a canvas that draws on an image can take the picture; for others nothing is drawn.
    QImage* image = canvas->Image();
    if (!image)
        return;
    QPainter p(image);
    Widget()->render(&p, QPoint(X, Y));
}

int32_t TWinControl::Broadcast(uint32_t Msg, int64_t WParam, int64_t LParam)
{
    int32_t result = 0;
    // All the controls get the message and the last one's answer is returned; with none it is 0.
    for (TControl* c : std::vector<TControl*>(controls_))
        result = c->Perform(Msg, WParam, LParam);
    return result;
}

// ---- graphic and custom controls ----------------------------------------------------

TGraphicControl::TGraphicControl(rtl::TComponent* AOwner) : TControl(AOwner, new TPaintWidget)
{
    canvas_ = std::make_unique<TWidgetCanvas>(Widget());
    // A graphic control is still a widget here, so it has to be kept from taking the focus.
    Widget()->setFocusPolicy(Qt::NoFocus);
}
TGraphicControl::~TGraphicControl() = default;
void TGraphicControl::Invalidate() { canvas_->Invalidate(); }

TCustomControl::TCustomControl(rtl::TComponent* AOwner) : TWinControl(AOwner, new TPaintWidget)
{
    canvas_ = std::make_unique<TWidgetCanvas>(Widget());
}
TCustomControl::~TCustomControl() = default;
void TCustomControl::Invalidate() { canvas_->Invalidate(); }

void TCustomControl::PaintWindow(int32_t DC)
{
    TCanvas* target = FromHandle<TCanvas>(DC);
    if (!target)
        return;
    // The paint routine draws where the device context draws.
    canvas_->SetHandle(DC);
    // Points the canvas back at its widget even when Paint throws; otherwise later paints would go
    // to the caller's device context.
    struct Restore {
        TCanvas& Canvas;
        ~Restore() { Canvas.SetHandle(0); }
    } restore{*canvas_};
    // Counts as a paint, so a Repaint called from the handler is only posted.
    TPaintScope hold;
    Paint();
}

} // namespace vcl
