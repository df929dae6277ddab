/*
 * Maps script-visible forms, scroll bars, data modules, screen and application objects onto Qt
 * widgets. Qt events reach a form through an event filter on its widget, which runs the script's
 * handlers; since a handler can free the form, code around such calls keeps an object id and looks
 * it up again with Live. A shared window list ties widgets to forms and lets windows made by the
 * client be adopted as forms when a script asks for them. Modal forms share a stack of event
 * loops, and setting a result, hiding a window or ending the application wakes the loops so that
 * each checks its own form again.
 */
#include "vcl/Forms.h"

#include <algorithm>
#include <unordered_map>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/MessageBox.h"
#include "rtl/Application.h"
#include "rtl/Methods.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtMsgDlg.h"
#include "vcl/Menus.h"

namespace vcl {

namespace {

constexpr int mrCancelResult = 2;

// Turns an id back into an object, or null when it is gone or of another type. A control already
// marked as doomed counts as gone, even though its memory still exists. Use it after anything that
// may run script code.
template <class T>
T* Live(rtl::TObjectId id)
{
    auto* obj = dynamic_cast<T*>(rtl::FindObject(id));
    if constexpr (std::is_base_of_v<TControl, T>)
        return obj && !obj->Doomed() ? obj : nullptr;
    else
        return obj;
}

// Refuses a value outside the range instead of clamping it, so a setter that calls this first
// leaves its field unchanged when it throws.
int32_t Within(int32_t v, int32_t low, int32_t high)
{
    if (v < low || v > high)
        throw rtl::ERangeError("Range check error");
    return v;
}

// ---- the windows scripts can list ------------------------------------------------

// The client's windows and the forms, in the order they came; entries of
// destroyed widgets are swept out when the list is next read.
struct TWindowList {
    // Kept apart from Windows because it comes first when scripts count or index the forms. The
    // QPointer becomes null by itself when the window is destroyed.
    QPointer<QWidget> Main;
    std::vector<QPointer<QWidget>> Windows;
    // Counts the entries destroyed since the last sweep, so that reading an unchanged list costs
    // no scan.
    size_t Gone = 0;
    // Widget -> the id of the form over it.
    std::unordered_map<const QWidget*, rtl::TObjectId> Forms;

    void Add(QWidget* w)
    {
        Windows.emplace_back(w);
        QObject::connect(w, &QObject::destroyed, [] { ++List().Gone; });
    }
    void Sweep()
    {
        if (Gone == 0)
            return;
        std::erase_if(Windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
        Gone = 0;
    }
    static TWindowList& List()
    {
        // Made on first use, which lets code in other static initialisers reach it whatever the
        // order of initialisation.
        static TWindowList list;
        return list;
    }
};

// The event loops of the modal forms that run now, innermost last.
std::vector<QEventLoop*>& ModalLoops()
{
    // The pointers refer to local loops inside ShowModal, which must take its own out before it
    // returns.
    static std::vector<QEventLoop*> loops;
    return loops;
}

// Data modules by id, in the order they were made.
std::vector<rtl::TObjectId>& DataModuleIds()
{
    static std::vector<rtl::TObjectId> ids;
    return ids;
}

// Lists of windows DisableTaskWindows turned off, by number.
std::map<uint64_t, std::vector<QPointer<QWidget>>>& TaskWindowLists()
{
    // Numbers only grow and the map is ordered by them, so begin() is the oldest list.
    static std::map<uint64_t, std::vector<QPointer<QWidget>>> lists;
    return lists;
}

} // namespace

// The events of a form's window: show, hide, activation, the close request
// of a form that is its own window, and the Enter or Escape no control took.
class TFormFilter : public QObject {
public:
    // The widget is the parent, so the filter is destroyed with it. An adopted widget outlives its
    // form, and there the form's destructor removes the filter itself.
    TFormFilter(rtl::TObjectId id, QWidget* widget, bool closes) : QObject(widget), id_(id), closes_(closes) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched != parent())
            return false;
        switch (e->type()) {
        case QEvent::Show:
            Run([](TCustomForm& f) { f.FireFormNotify(TFormEvent::OnShow); });
            return false;
        case QEvent::Move:
        case QEvent::Resize:
            // The client moves an adopted window without telling the form, so the form copies the
            // geometry from it.
            if (auto* form = Live<TCustomForm>(id_); form && form->Adopted())
                form->TakeWidgetGeometry();
            return false;
        case QEvent::Hide:
            // Wakes the loops so that ShowModal notices when its window was hidden from outside. A
            // loop whose form is still open is simply entered again.
            for (QEventLoop* loop : ModalLoops())
                loop->quit();
            Run([](TCustomForm& f) { f.FireFormNotify(TFormEvent::OnHide); });
            return false;
        case QEvent::WindowActivate:
            Run([](TCustomForm& f) { f.FireFormNotify(TFormEvent::OnActivate); });
            return false;
        case QEvent::WindowDeactivate:
            Run([](TCustomForm& f) { f.FireFormNotify(TFormEvent::OnDeactivate); });
            return false;
        case QEvent::Close:
            if (!closes_)
                return false;
            // The request is refused and swallowed, so Qt does not close the window. The form's
            // Close then asks the script and decides between hiding, minimising and freeing.
            e->ignore();
            Run([](TCustomForm& f) { f.Close(); });
            return true;
        case QEvent::KeyPress:
            return closes_ && DialogKey(static_cast<QKeyEvent*>(e));
        default:
            return false;
        }
    }

private:
    // The form is looked up inside the guarded call, so an event that arrives for a form already
    // gone does nothing. Frees made by the handler wait for the dispatch scope.
    template <class F>
    void Run(F&& f)
    {
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            if (auto* form = Live<TCustomForm>(id_))
                f(*form);
        });
    }
    bool DialogKey(const QKeyEvent* e)
    {
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // The Enter key on the keypad carries the keypad modifier, so that one is let through. Any
        // other modifier, as in Shift+Enter, leaves the key to normal handling.
        if ((!enter && e->key() != Qt::Key_Escape) || (e->modifiers() & ~Qt::KeypadModifier))
            return false;
        TControl* button = DialogButton(static_cast<QWidget*>(parent()), enter);
        if (!button)
            return false;
        // The click goes through the id, so a button that is gone or doomed by then is not
        // touched.
        const rtl::TObjectId id = rtl::FindLiveId(button);
        TDispatchScope scope;
        rtl::Application.Guard([&] {
            if (auto* b = Live<TControl>(id))
                b->Click();
        });
        return true;
    }
    rtl::TObjectId id_;
    bool closes_;
};

// Frees the script's form with the script: the program frees this guard
// (script-owned, without owner) when it is unloaded, and the guard frees
// the form when it still lives. The form drops its guard when it goes first.
class TFormUnloadGuard : public rtl::TObject {
    RTL_CLASS(TFormUnloadGuard, rtl::TObject)
public:
    explicit TFormUnloadGuard(rtl::TObjectId form) : form_(form) {}
    // The form goes first.
    void Forget() { form_ = 0; }
    ~TFormUnloadGuard() override
    {
        if (auto* f = Live<TCustomForm>(form_)) {
            // Cleared before the free, or the form's destructor would find this guard and delete
            // it a second time.
            f->UnloadGuard = 0;
            f->Free();
        }
    }

private:
    rtl::TObjectId form_;
};

// ---- TControlScrollBar -------------------------------------------------------------

TControlScrollBar::TControlScrollBar(TScrollingWinControl& control, TScrollBarKind kind)
    : control_(control), kind_(kind)
{
}

// Copies the fields directly and applies them once. Going through SetRange would switch off the
// owner's automatic scrolling. The position comes from the source's live bar, which may have been
// scrolled since it was last set.
void TControlScrollBar::Assign(const rtl::TPersistent& Source)
{
    const auto* s = dynamic_cast<const TControlScrollBar*>(&Source);
    if (!s) {
        rtl::TPersistent::Assign(Source);
        return;
    }
    margin_ = s->margin_;
    increment_ = s->increment_;
    range_ = s->range_;
    position_ = s->Position();
    tracking_ = s->tracking_;
    visible_ = s->visible_;
    Apply();
}

// Null for windows without a scroll area of their own, such as adopted ones; the settings are then
// only stored.
QScrollBar* TControlScrollBar::Bar() const
{
    QScrollArea* area = control_.ScrollArea();
    if (!area)
        return nullptr;
    return kind_ == sbHorizontal ? area->horizontalScrollBar() : area->verticalScrollBar();
}

int32_t TControlScrollBar::ScrollPos() const { return visible_ ? Position() : 0; }

void TControlScrollBar::SetMargin(int32_t v) { margin_ = uint16_t(Within(v, 0, 0xFFFF)); }

void TControlScrollBar::SetIncrement(int32_t v)
{
    increment_ = uint16_t(Within(v, 1, 0x7FFF));
    Apply();
}

void TControlScrollBar::SetRange(int32_t v)
{
    range_ = Within(v, 0, MaxRange);
    // An explicit range ends automatic scrolling, otherwise the next CalcAutoRange would overwrite
    // it.
    control_.autoScroll_ = false;
    Apply();
}

// The live bar is the truth, as the user may have scrolled it. position_ is the last value set and
// stands in when there is no bar.
int32_t TControlScrollBar::Position() const
{
    if (QScrollBar* bar = Bar())
        return bar->value();
    return position_;
}

void TControlScrollBar::SetPosition(int32_t v)
{
    // Clamped rather than refused: with a range of 500, 600 becomes 500. The Qt bar limits it
    // again to its own maximum, which is smaller because the visible part does not need scrolling.
    position_ = std::clamp(v, 0, range_);
    Apply();
}

void TControlScrollBar::SetTracking(bool v)
{
    tracking_ = v;
    Apply();
}

void TControlScrollBar::SetVisible(bool v)
{
    visible_ = v;
    Apply();
}

void TControlScrollBar::Apply()
{
    // The client is resized first because the bar's maximum follows from its size. Setting the
    // value earlier would clip it to the old maximum.
    control_.UpdateClientSize();
    QScrollArea* area = control_.ScrollArea();
    QScrollBar* bar = Bar();
    if (!area || !bar)
        return;
    const Qt::ScrollBarPolicy policy = visible_ ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (kind_ == sbHorizontal)
        area->setHorizontalScrollBarPolicy(policy);
    else
        area->setVerticalScrollBarPolicy(policy);
    bar->setSingleStep(increment_);
    bar->setTracking(tracking_);
    bar->setValue(position_);
}

// ---- TScrollingWinControl ------------------------------------------------------------

namespace {
QScrollArea* NewScrollArea()
{
    auto* area = new QScrollArea;
    // Lets the client fill the viewport when it is larger than the scroll range; bars appear only
    // once the client's minimum size exceeds the view.
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("Client"));
    area->setWidget(client);
    return area;
}
} // namespace

TScrollingWinControl::TScrollingWinControl(rtl::TComponent* AOwner)
    : TScrollingWinControl(AOwner, nullptr, nullptr, nullptr)
{
}

// Without a widget, the base initialiser creates a scroll area and stores it in the area
// parameter. Bases are initialised before members, so area_ and client_ below already see it.
// Moving that assignment elsewhere would leave both without the new area.
TScrollingWinControl::TScrollingWinControl(rtl::TComponent* AOwner, QWidget* widget, QScrollArea* area,
                                           QWidget* client)
    : TWinControl(AOwner, widget ? widget : (area = NewScrollArea())),
      area_(area),
      client_(client ? client : area ? area->widget() : Widget()),
      horz_(std::make_unique<TControlScrollBar>(*this, sbHorizontal)),
      vert_(std::make_unique<TControlScrollBar>(*this, sbVertical))
{
}

TScrollingWinControl::~TScrollingWinControl() = default;

QWidget* TScrollingWinControl::ChildHost() const { return client_ ? client_.data() : Widget(); }

void TScrollingWinControl::EnableAutoRange()
{
    // Locks nest, and only the release of the last one recalculates. A release without a lock does
    // nothing.
    if (autoRangeLock_ > 0 && --autoRangeLock_ == 0)
        CalcAutoRange();
}

void TScrollingWinControl::SetAutoScroll(bool v)
{
    autoScroll_ = v;
    CalcAutoRange();
}

// Derives both ranges from the children unless automatic scrolling is off or locked. Turning
// automatic scrolling off therefore keeps the last ranges.
void TScrollingWinControl::CalcAutoRange()
{
    if (!autoScroll_ || autoRangeLock_ > 0 || !horz_ || !vert_)
        return;
    // The far edges of the children that are not aligned.
    int64_t right = 0, bottom = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        // Aligned children take their size from the client, so counting them would let the range
        // feed on itself.
        if (!c->Visible() || c->Align() != alNone)
            continue;
        // Added in 64 bits so that a far position plus a large width cannot overflow before the
        // clamp.
        right = std::max<int64_t>(right, int64_t(c->Left()) + c->Width());
        bottom = std::max<int64_t>(bottom, int64_t(c->Top()) + c->Height());
    }
    const auto range = [](const TControlScrollBar& bar, int64_t edge) {
        // The margin is added only when something extends past zero: a child at 300 with width 100
        // and a margin of 10 gives 410, while an empty box gives 0.
        return int32_t(std::clamp<int64_t>(edge > 0 ? edge + bar.Margin() : 0, 0, TControlScrollBar::MaxRange));
    };
    const int32_t h = range(*horz_, right), v = range(*vert_, bottom);
    if (h == horz_->range_ && v == vert_->range_)
        return;
    // Written to the fields directly, because SetRange would switch automatic scrolling off.
    horz_->range_ = h;
    vert_->range_ = v;
    // The positions stay where the user scrolled them.
    UpdateClientSize();
}

void TScrollingWinControl::UpdateClientSize()
{
    if (!area_ || !client_ || !horz_ || !vert_)
        return;
    // The minimum size is what makes the scroll area offer bars: a range wider than the viewport
    // can no longer be squeezed into it.
    client_->setMinimumSize(horz_->Range(), vert_->Range());
    // At once, so that a scroll right after sees the new size.
    const QSize view = area_->viewport()->size();
    client_->resize(std::max(view.width(), horz_->Range()), std::max(view.height(), vert_->Range()));
}

void TScrollingWinControl::ScrollInView(TControl* AControl)
{
    // Controls outside this container and controls without a widget of their own are ignored.
    if (!AControl || !area_ || !ContainsControl(AControl) || !AControl->Widget())
        return;
    area_->ensureWidgetVisible(AControl->Widget());
}

// ---- TScrollBox ----------------------------------------------------------------

TScrollBox::TScrollBox(rtl::TComponent* AOwner) : TScrollingWinControl(AOwner)
{
    ScrollArea()->setFrameShape(QFrame::StyledPanel);
    SetBounds(0, 0, 185, 41);
}

void TScrollBox::SetBorderStyle(int32_t v)
{
    // A scroll box accepts only the styles from bsNone to bsSingle, a narrower range than a
    // form's.
    borderStyle_ = TFormBorderStyle(Within(v, bsNone, bsSingle));
    ScrollArea()->setFrameShape(borderStyle_ == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

// ---- TCustomForm -------------------------------------------------------------------

namespace {
// A top-level window: a menu bar (shown with a menu) over a scrolling client.
QWidget* NewFormWindow()
{
    auto* window = new QWidget(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QMenuBar(window);
    // The constructor finds the bar by this name, and its presence marks a window made here.
    // FormArea relies on the name of the client area in the same way.
    bar->setObjectName(QStringLiteral("FormMenuBar"));
    bar->hide();
    layout->setMenuBar(bar);
    QScrollArea* area = NewScrollArea();
    area->setParent(window);
    area->setObjectName(QStringLiteral("FormClient"));
    layout->addWidget(area);
    return window;
}
QScrollArea* FormArea(QWidget* w)
{
    // Only direct children are searched, so a scroll area inside some control is not mistaken for
    // the form's client.
    return w ? w->findChild<QScrollArea*>(QStringLiteral("FormClient"), Qt::FindDirectChildrenOnly) : nullptr;
}
} // namespace

TCustomForm::TCustomForm(rtl::TComponent* AOwner) : TCustomForm(AOwner, NewFormWindow(), false) {}

// A widget without the named client area, such as a dialog or a client's window, hosts its
// controls directly and has no scrolling.
TCustomForm::TCustomForm(rtl::TComponent* AOwner, QWidget* widget, bool adopted)
    : TScrollingWinControl(AOwner, widget, FormArea(widget), FormArea(widget) ? FormArea(widget)->widget() : widget),
      adopted_(adopted)
{
    bar_ = widget->findChild<QMenuBar*>(QStringLiteral("FormMenuBar"), Qt::FindDirectChildrenOnly);
    canvas_ = std::make_unique<TWidgetCanvas>(ChildHost());
    const rtl::TObjectId id = rtl::FindLiveId(this);
    // Own windows close through the form; dialogs made elsewhere and the
    // client's windows close as they do.
    widget->installEventFilter(new TFormFilter(id, widget, bar_ != nullptr));
    // Kept as a plain map key: the destructor must erase the entry even when the widget has
    // already gone.
    key_ = widget;
    TWindowList& list = TWindowList::List();
    list.Forms[widget] = id;
    // Adopted windows come from the list already, and adding them again would show them twice to
    // scripts.
    if (!adopted)
        list.Add(widget);
}

TCustomForm::~TCustomForm()
{
    if (auto* guard = dynamic_cast<TFormUnloadGuard*>(rtl::FindObject(UnloadGuard))) {
        UnloadGuard = 0;
        // Both links are cut before the delete, so the guard's destructor does not try to free the
        // form that is being destroyed.
        guard->Forget();
        delete guard;
    }
    TWindowList::List().Forms.erase(key_);
    // An MDI child's frame goes with the form's window.
    if (QWidget* w = Widget(); w && !adopted_)
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            // Taken out of the frame first, since deleting the frame would otherwise delete the
            // window as its child.
            w->setParent(nullptr);
            delete frame;
        }
    if (QWidget* w = Widget(); w && adopted_) {
        for (QObject* child : w->children())
            if (auto* filter = dynamic_cast<TFormFilter*>(child)) {
                delete filter;
                // The deletion changes the child list being walked, so the loop must end here.
                break;
            }
        // The window belongs to the client, so the form lets go of it instead of taking it along.
        DetachWidget(false);
    }
}

// An MDI child sits inside a subwindow frame, and that frame is what has to be raised, activated,
// minimised or hidden. Other forms are their own frame.
QWidget* TCustomForm::FrameWidget() const
{
    QWidget* w = Widget();
    if (!w)
        return nullptr;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return frame;
    return w;
}

void TCustomForm::FireFormNotify(TFormEvent e)
{
    if (auto* m = dynamic_cast<rtl::TNotifyMethod*>(FormHandler(e)))
        m->Notify(this);
}

// OnCreate fires here rather than in the constructor, after the base class has finished its own
// loading step.
void TCustomForm::Loaded()
{
    TScrollingWinControl::Loaded();
    const rtl::TObjectId id = rtl::FindLiveId(this);
    TDispatchScope scope;
    rtl::Application.Guard([&] {
        if (auto* form = Live<TCustomForm>(id))
            form->FireFormNotify(TFormEvent::OnCreate);
    });
}

void TCustomForm::BeforeDestruction()
{
    TScrollingWinControl::BeforeDestruction();
    // Fired while the form is still whole, so the handler can still use it and its controls.
    FireFormNotify(TFormEvent::OnDestroy);
}

// An MDI form asks its children first, and one refusal settles it without asking the rest or the
// form itself. A form without a handler agrees.
bool TCustomForm::CloseQuery()
{
    TDispatchScope scope;
    const rtl::TObjectId id = rtl::FindLiveId(this);
    if (formStyle_ == fsMDIForm)
        if (QMdiArea* area = OwnMdiArea())
            for (QMdiSubWindow* sub : area->subWindowList())
                if (TForm* child = TForm::OfWidget(sub->widget()); child && !child->CloseQuery())
                    return false;
    bool canClose = true;
    // A child's handler may have freed this form; the answer is then no, and its own handler is
    // not called.
    if (!Live<TCustomForm>(id))
        return false;
    if (auto* m = dynamic_cast<TCloseQueryMethod*>(FormHandler(TFormEvent::OnCloseQuery)))
        m->CloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action)
{
    if (auto* m = dynamic_cast<TCloseMethod*>(FormHandler(TFormEvent::OnClose)))
        m->Close(this, Action);
}

// Takes one of three ways. An adopted window gets a queued close request and goes through its
// client's own close handling. A modal form only sets the cancel result, and its running ShowModal
// asks the script. Any other form is asked here and then hidden, minimised or freed as OnClose
// decides.
void TCustomForm::Close()
{
    if (adopted_) {
        if (QWidget* w = Widget())
            QMetaObject::invokeMethod(w, "close", Qt::QueuedConnection);
        return;
    }
    if (modal_) {
        SetModalResult(mrCancelResult);
        return;
    }
    TDispatchScope scope;
    const rtl::TObjectId id = rtl::FindLiveId(this);
    if (!CloseQuery() || !Live<TCustomForm>(id))
        return;
    TCloseAction action = caHide;
    // An MDI child is minimised by default when it has the minimise icon and otherwise stays as it
    // is; OnClose can still change that.
    if (formStyle_ == fsMDIChild)
        action = (borderIcons_ & (1u << biMinimize)) ? caMinimize : caNone;
    DoClose(action);
    // Checked again because OnClose may have freed the form. caNone means it stays open.
    if (!Live<TCustomForm>(id) || action == caNone)
        return;
    // Closing the main form ends the program, whatever action was chosen other than caNone.
    if (vcl::Application().MainForm() == this) {
        vcl::Application().Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caFree:
        Release();
        break;
    default:
        break;
    }
}

// Asks whether the result just set may end the modal loop. A refused query leaves the action at
// caNone, the same as an OnClose that refuses: the result is reset to 0 and the loop goes on. True
// also covers a form freed by its handlers.
bool TCustomForm::CloseModal()
{
    const rtl::TObjectId id = rtl::FindLiveId(this);
    TCloseAction action = caNone;
    if (CloseQuery() && Live<TCustomForm>(id)) {
        action = caHide;
        DoClose(action);
    }
    if (!Live<TCustomForm>(id))
        return true;
    if (action == caNone) {
        modalResult_ = 0;
        return false;
    }
    if (action == caFree)
        Release();
    return true;
}

void TCustomForm::Show()
{
    if (QWidget* frame = FrameWidget(); frame && frame != Widget())
        frame->show();
    // Centres only a hidden top-level window, so showing a visible form again does not move it. On
    // a free area of 1920 by 1040, a form of 400 by 300 goes to 760, 370.
    if (position_ == poScreenCenter && !Visible() && Widget() && !Widget()->parentWidget())
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->availableGeometry();
            SetBounds(r.x() + (r.width() - Width()) / 2, r.y() + (r.height() - Height()) / 2, Width(), Height());
        }
    SetVisible(true);
    if (QWidget* w = FrameWidget()) {
        w->raise();
        w->activateWindow();
    }
}

void TCustomForm::Hide()
{
    SetVisible(false);
    if (QWidget* frame = FrameWidget(); frame && frame != Widget())
        frame->hide();
}

int32_t TCustomForm::ShowModal()
{
    QWidget* w = Widget();
    // Refuses a form that is already modal, visible, adopted, doomed or without a widget.
    if (modal_ || !w || w->isVisible() || adopted_ || Doomed())
        throw EInvalidOperation("Cannot make a visible window modal");
    const rtl::TObjectId id = rtl::FindLiveId(this);
    // Frees inside the loop wait until it is over.
    TDispatchScope scope;
    modal_ = true;
    modalResult_ = 0;
    // Set before the window is shown, because Qt ignores a change of modality on a visible window
    // until it is hidden and shown again.
    w->setWindowModality(Qt::ApplicationModal);
    Show();
    QEventLoop loop;
    ModalLoops().push_back(&loop);
    // An end of the application reaches the loop within a moment.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&loop] {
        if (rtl::Application.Terminated())
            loop.quit();
    });
    watch.start(100);
    int32_t result = mrCancelResult;
    // The state is checked before each wait. A result set while the form was being shown ends the
    // loop without waiting; a quit sent before exec() would be lost.
    for (;;) {
        if (!Live<TCustomForm>(id))
            break;
        if (rtl::Application.Terminated()) {
            modalResult_ = mrCancelResult;
            break;
        }
        // Comes before the visibility test because a Qt dialog hides itself before it reports its
        // result, and that result must win over the plain cancel below.
        if (modalResult_ != 0) {
            // Saved now, since the form's own fields are not read any more if CloseModal finds it
            // gone.
            result = modalResult_;
            if (CloseModal())
                break;
            continue;
        }
        if (!w->isVisible()) {
            // Hidden from outside the loop: it ends as a cancel.
            modalResult_ = mrCancelResult;
            result = modalResult_;
            break;
        }
        loop.exec();
    }
    // The loop is a local object, so its pointer must leave the shared list before this function
    // ends.
    std::erase(ModalLoops(), &loop);
    modal_ = false;
    if (Live<TCustomForm>(id)) {
        result = modalResult_ ? modalResult_ : result;
        Hide();
        // Back to normal, so that a later Show does not block the other windows.
        w->setWindowModality(Qt::NonModal);
    }
    return result;
}

void TCustomForm::SetModalResult(int32_t v)
{
    modalResult_ = v;
    // Every loop is woken, not just this form's. One whose form has no result yet finds nothing to
    // do and waits again. A result of 0 means still open and wakes none.
    if (modal_ && v != 0)
        for (QEventLoop* loop : ModalLoops())
            loop->quit();
}

void TCustomForm::Release()
{
    // Inside a dispatch scope the free is put off, so a handler of this form that calls Release
    // can finish first.
    TDispatchScope scope;
    Free();
}

void TCustomForm::SetFocus()
{
    if (QWidget* w = FrameWidget()) {
        w->activateWindow();
        w->setFocus();
    }
}

void TCustomForm::FocusControl(TWinControl* Control)
{
    if (Control && Control->Widget())
        Control->Widget()->setFocus();
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing)
{
    if (Control && Control->Widget() && Control->Widget()->hasFocus())
        Control->Widget()->clearFocus();
    // When the control is about to go, the focus moves to the form's window instead of being left
    // nowhere.
    if (Removing && Widget())
        Widget()->setFocus();
}

bool TCustomForm::SetFocusedControl(TWinControl* Control)
{
    if (!Control || !Control->Widget())
        return false;
    Control->Widget()->setFocus();
    return true;
}

void TCustomForm::SendCancelMode(TControl*)
{
    // Ends the mouse capture whichever control holds it; the argument plays no part.
    if (GetCaptureControl())
        SetCaptureControl(nullptr);
}

std::unique_ptr<TBitmap> TCustomForm::GetFormImage()
{
    auto bitmap = std::make_unique<TBitmap>();
    // Grabs the client only, so the menu bar and the window frame are not in the picture. The
    // result is an empty bitmap when there is no client.
    if (QWidget* client = ChildHost())
        bitmap->SetImage(client->grab().toImage().convertToFormat(QImage::Format_ARGB32), pfDevice);
    return bitmap;
}

void TCustomForm::Print()
{
    QWidget* client = ChildHost();
    if (!client)
        return;
    const QImage image = client->grab().toImage();
    QPrinter& printer = LibraryPrinter();
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInvalidOperation("Printing failed");
    const QRect page = painter.viewport();
    QSize size = image.size();
    if (printScale_ == poPrintToFit)
        size.scale(page.size(), Qt::KeepAspectRatio);
    else if (printScale_ == poProportional)
        size *= printer.resolution() / double(std::max(1, client->logicalDpiX()));
    painter.drawImage(QRect(page.topLeft(), size), image);
    painter.end();
}

bool TCustomForm::Active() const
{
    const QWidget* w = FrameWidget();
    return w && w->isActiveWindow();
}

// The control that has the focus in this form, or gets it when the form is
// activated: a form that is not the active window keeps its own.
TWinControl* TCustomForm::ActiveControl() const
{
    const QWidget* w = Widget();
    QWidget* focus = w ? w->focusWidget() : nullptr;
    if (!focus || (focus != w && !w->isAncestorOf(focus)))
        return nullptr;
    // The focus can sit on an inner widget of a composite control, so the search climbs until a
    // widget belongs to a control. The form itself does not count.
    for (QWidget* at = focus; at && at != w->parentWidget(); at = at->parentWidget())
        if (auto* c = dynamic_cast<TWinControl*>(ControlOfWidget(at)); c && c != this)
            return c;
    return nullptr;
}

void TCustomForm::SetActiveControl(TWinControl* v)
{
    // A control that does not lie inside this form's window is ignored.
    if (v && v->Widget() && Widget() && Widget()->isAncestorOf(v->Widget()))
        v->Widget()->setFocus();
}

TWinControl* TCustomForm::ActiveOleControl() const { return Live<TWinControl>(activeOleControl_); }

TWindowState TCustomForm::WindowState() const
{
    const QWidget* w = FrameWidget();
    // While the window is hidden the stored state is reported. Once it is visible the window
    // itself is asked, as the user may have minimised or maximised it.
    if (!w || !w->isVisible())
        return windowState_;
    if (w->isMinimized())
        return wsMinimized;
    if (w->isMaximized())
        return wsMaximized;
    return wsNormal;
}

void TCustomForm::SetWindowState(int32_t v)
{
    windowState_ = TWindowState(Within(v, wsNormal, wsMaximized));
    QWidget* w = FrameWidget();
    if (!w || !w->isVisible())
        return;
    // Indexed by TWindowState, so the order must follow wsNormal, wsMinimized, wsMaximized. The
    // range check above keeps the index inside.
    static constexpr Qt::WindowState States[] = {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
    w->setWindowState(States[windowState_]);
}

TMainMenu* TCustomForm::Menu() const { return Live<TMainMenu>(menu_); }

void TCustomForm::SetMenu(TMainMenu* v)
{
    // The old menu lets go of the bar before the new one takes it; setting the same menu again
    // skips this.
    if (TMainMenu* old = Menu(); old && old != v && bar_)
        old->AttachMenuBar(nullptr);
    menu_ = rtl::RegisterObject(v);
    // The client's windows keep their own menus.
    if (!bar_)
        return;
    if (v)
        v->AttachMenuBar(bar_);
    bar_->setVisible(v != nullptr);
}

// Builds the flags anew from border style, icons and form style. Adopted windows, dialogs made
// elsewhere and MDI children are left alone, since their frame is not this form's to shape.
void TCustomForm::ApplyWindowFlags()
{
    QWidget* w = Widget();
    if (!w || adopted_ || !bar_ || formStyle_ == fsMDIChild)
        return;
    Qt::WindowFlags flags = Qt::Window;
    switch (borderStyle_) {
    case bsNone:
        flags |= Qt::FramelessWindowHint;
        break;
    case bsDialog:
        flags = Qt::Dialog;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags = Qt::Tool;
        break;
    default:
        break;
    }
    if (borderStyle_ != bsNone) {
        flags |= Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
        if (borderIcons_ & (1u << biMinimize))
            flags |= Qt::WindowMinimizeButtonHint;
        if (borderIcons_ & (1u << biMaximize))
            flags |= Qt::WindowMaximizeButtonHint;
        if (borderIcons_ & (1u << biHelp))
            flags |= Qt::WindowContextHelpButtonHint;
    }
    if (formStyle_ == fsStayOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    // Changing the window flags makes Qt hide the window, so a visible one has to be shown again.
    const bool shown = w->isVisible();
    w->setWindowFlags(flags);
    if (shown)
        w->show();
}

void TCustomForm::SetBorderStyle(int32_t v)
{
    borderStyle_ = TFormBorderStyle(Within(v, bsNone, bsSizeToolWin));
    ApplyWindowFlags();
}

void TCustomForm::SetBorderIcons(uint32_t v)
{
    // Only the four lowest bits name icons; the rest is dropped without an error.
    borderIcons_ = v & 0xF;
    ApplyWindowFlags();
}

void TCustomForm::SetFormStyle(int32_t v)
{
    const auto style = TFormStyle(Within(v, fsNormal, fsStayOnTop));
    if (style == formStyle_ || adopted_)
        return;
    QWidget* w = Widget();
    if (formStyle_ == fsMDIChild && w) {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            // The window becomes top-level before its frame goes, otherwise it would be deleted
            // with the frame. The frame is deleted later because an event of its own may still be
            // running.
            w->setParent(nullptr, Qt::Window);
            frame->deleteLater();
        }
    }
    formStyle_ = style;
    if (style == fsMDIChild && w) {
        QWidget* main = ClientMainWindow();
        QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr;
        if (!area)
            throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
        // Read before the move, since putting a widget into another parent hides it.
        const bool shown = Visible();
        QMdiSubWindow* frame = area->addSubWindow(w);
        // Qt makes such frames delete themselves on close, but here the form decides what closing
        // means and its window has to survive it.
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->setVisible(shown);
        return;
    }
    ApplyWindowFlags();
}

void TCustomForm::SetPosition(int32_t v) { position_ = TPosition(Within(v, poDesigned, poScreenCenter)); }
void TCustomForm::SetPrintScale(int32_t v) { printScale_ = TPrintScale(Within(v, poNone, poPrintToFit)); }

uint32_t TCustomForm::FormState() const
{
    uint32_t s = 0;
    if (Visible())
        s |= 1u << fsVisible;
    if (modal_)
        s |= 1u << fsModal;
    if (formStyle_ == fsMDIChild)
        s |= 1u << fsCreatedMDIChild;
    return s;
}

QMdiArea* TCustomForm::OwnMdiArea() const
{
    QWidget* w = Widget();
    return w ? w->findChild<QMdiArea*>() : nullptr;
}

namespace {
// The form a control lies on, when it previews its controls' keys.
[[maybe_unused]] const bool KeyPreviewSet = [] {
    SetKeyPreviewHook([](TControl& target) -> TControl* {
        TCustomForm* form = GetParentForm(&target);
        return form && form->KeyPreview() ? form : nullptr;
    });
    return true;
}();
} // namespace

// ---- TForm -------------------------------------------------------------------------

TForm::TForm(rtl::TComponent* AOwner) : TCustomForm(AOwner)
{
    SetBounds(0, 0, 435, 300);
    SetVisible(false);
}

// Wraps a window made elsewhere, such as the message dialog, and unlike adoption treats it as the
// form's own. It starts hidden with the size the window already has.
TForm::TForm(rtl::TComponent* AOwner, QWidget* widget) : TCustomForm(AOwner, widget, false)
{
    const QRect g = widget->geometry();
    SetBounds(g.x(), g.y(), g.width(), g.height());
    SetVisible(false);
    if (auto* dialog = qobject_cast<QDialog*>(widget)) {
        const rtl::TObjectId id = rtl::FindLiveId(this);
        QObject::connect(dialog, &QDialog::finished, dialog, [id](int result) {
            if (auto* f = Live<TForm>(id))
                f->SetModalResult(result ? result : mrCancelResult);
        });
    }
}

TForm::TForm(QWidget* widget, bool adopted) : TCustomForm(nullptr, widget, adopted) {}

std::unique_ptr<TForm> TForm::CreateNew(rtl::TComponent* AOwner, int32_t) { return std::make_unique<TForm>(AOwner); }

TForm::~TForm() = default;

TForm* TForm::OfWidget(const QWidget* widget)
{
    if (!widget)
        return nullptr;
    const auto& forms = TWindowList::List().Forms;
    const auto it = forms.find(widget);
    // A form that is registered but already doomed is reported as none.
    return it == forms.end() ? nullptr : Live<TForm>(it->second);
}

// Gives a client's window a form on first request and the same form on later ones. The form has no
// owner and is freed when the window is destroyed.
TForm* TForm::Adopt(QWidget* widget)
{
    if (!widget)
        return nullptr;
    if (TForm* f = OfWidget(widget))
        return f;
    // Leave the window as the client made it: its events stay its own, and
    // the form follows its place and size.
    const bool deleteOnClose = widget->testAttribute(Qt::WA_DeleteOnClose);
    const bool tracking = widget->hasMouseTracking();
    const bool visible = widget->isVisible();
    const QString title = widget->windowTitle();
    auto* form = new TForm(widget, true);
    form->DetachAdaptor();
    widget->setAttribute(Qt::WA_DeleteOnClose, deleteOnClose);
    widget->setMouseTracking(tracking);
    form->TakeWidgetGeometry();
    form->SetVisible(visible);
    form->SetText(rtl::FromQString(title));
    const rtl::TObjectId id = rtl::FindLiveId(form);
    QObject::connect(widget, &QObject::destroyed, [id] {
        if (auto* f = Live<TForm>(id)) {
            // The widget is being destroyed at this point, so the form must drop it before its own
            // destructor could touch it.
            f->DetachWidget(true);
            f->Free();
        }
    });
    return form;
}

// The MDI area lays out its minimized windows itself.
void TForm::ArrangeIcons() {}
// This and the methods below act on the first MDI area found inside the form and do nothing when
// there is none.
void TForm::Cascade()
{
    if (QMdiArea* area = Widget() ? Widget()->findChild<QMdiArea*>() : nullptr)
        area->cascadeSubWindows();
}
void TForm::Tile()
{
    if (QMdiArea* area = Widget() ? Widget()->findChild<QMdiArea*>() : nullptr)
        area->tileSubWindows();
}
void TForm::Next()
{
    if (QMdiArea* area = Widget() ? Widget()->findChild<QMdiArea*>() : nullptr)
        area->activateNextSubWindow();
}
void TForm::Previous()
{
    if (QMdiArea* area = Widget() ? Widget()->findChild<QMdiArea*>() : nullptr)
        area->activatePreviousSubWindow();
}

// ---- TDataModule ------------------------------------------------------------------

TDataModule::TDataModule(rtl::TComponent* AOwner) : rtl::TComponent(AOwner)
{
    DataModuleIds().push_back(rtl::RegisterObject(this));
}

std::unique_ptr<TDataModule> TDataModule::CreateNew(rtl::TComponent* AOwner, int32_t)
{
    return std::make_unique<TDataModule>(AOwner);
}

// Both the module and the handler are looked up inside the guarded call, so either may have gone
// or be unset without harm.
void TDataModule::Notify(rtl::TObjectId Handler)
{
    const rtl::TObjectId id = rtl::FindLiveId(this);
    TDispatchScope scope;
    rtl::Application.Guard([&] {
        auto* self = dynamic_cast<TDataModule*>(rtl::FindObject(id));
        if (auto* m = self ? dynamic_cast<rtl::TNotifyMethod*>(rtl::FindObject(Handler)) : nullptr)
            m->Notify(self);
    });
}

void TDataModule::Loaded()
{
    rtl::TComponent::Loaded();
    Notify(OnCreateMethod);
}

// Fires OnDestroy at most once, however often it is called. The destructor does not fire it, so
// the call has to come before the delete, while the module is still whole.
void TDataModule::AnnounceDestruction()
{
    if (announced_)
        return;
    announced_ = true;
    Notify(OnDestroyMethod);
}

TDataModule::~TDataModule()
{
    auto& ids = DataModuleIds();
    const rtl::TObjectId id = rtl::FindLiveId(this);
    // Takes out this module and, on the way, ids whose objects no longer exist.
    std::erase_if(ids, [&](rtl::TObjectId i) { return i == id || !rtl::FindObject(i); });
}

// ---- TScreen ---------------------------------------------------------------------

TScreen::TScreen(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner),
      imes_(std::make_unique<rtl::TStringList>()),
      iconFont_(std::make_unique<TFont>())
{
}

TScreen::~TScreen() = default;

int32_t TScreen::FormCount()
{
    TWindowList& list = TWindowList::List();
    // Swept first, so the count and the indices derived from it refer to windows that still exist.
    list.Sweep();
    return int32_t(list.Windows.size()) + (list.Main ? 1 : 0);
}

// Index 0 is the client's main window when there is one, and the rest follow in order of arrival.
// With a main window and two others, index 2 reads Windows[1]. A client's window gets its form
// here, on first access.
TForm* TScreen::Forms(int32_t Index)
{
    const int32_t count = FormCount();
    if (Index < 0 || Index >= count)
        throw rtl::EListError(rtl::Format("List index out of bounds (%d)", {Index}));
    TWindowList& list = TWindowList::List();
    if (list.Main) {
        if (Index == 0)
            return TForm::Adopt(list.Main);
        --Index;
    }
    QWidget* w = list.Windows[size_t(Index)];
    if (TForm* f = TForm::OfWidget(w))
        return f;
    return TForm::Adopt(w);
}

int32_t TScreen::DataModuleCount() const
{
    auto& ids = DataModuleIds();
    std::erase_if(ids, [](rtl::TObjectId i) { return !rtl::FindObject(i); });
    return int32_t(ids.size());
}

TDataModule* TScreen::DataModules(int32_t Index) const
{
    // DataModuleCount also removes dead ids, so the index checked here matches the list read
    // below.
    if (Index < 0 || Index >= DataModuleCount())
        throw rtl::EListError(rtl::Format("List index out of bounds (%d)", {Index}));
    return Live<TDataModule>(DataModuleIds()[size_t(Index)]);
}

TWinControl* TScreen::ActiveControl() const
{
    for (QWidget* at = QApplication::focusWidget(); at; at = at->parentWidget())
        if (auto* c = dynamic_cast<TWinControl*>(ControlOfWidget(at)); c && !dynamic_cast<TCustomForm*>(c))
            return c;
    return nullptr;
}

TForm* TScreen::ActiveForm() const
{
    QWidget* w = QApplication::activeWindow();
    if (!w)
        return nullptr;
    if (TForm* f = TForm::OfWidget(w))
        return f;
    // The client's windows are adopted; other top-level widgets are no forms.
    TWindowList& list = TWindowList::List();
    if (w == list.Main.data())
        return TForm::Adopt(w);
    if (std::find(list.Windows.begin(), list.Windows.end(), w) != list.Windows.end())
        return TForm::Adopt(w);
    return nullptr;
}

rtl::TStringList& TScreen::Fonts()
{
    // The families are read once, on first use; fonts installed later do not appear.
    if (!fonts_) {
        fonts_ = std::make_unique<rtl::TStringList>();
        for (const QString& family : QFontDatabase::families())
            fonts_->Add(rtl::FromQString(family));
        fonts_->SetSorted(true);
    }
    return *fonts_;
}

int32_t TScreen::Height() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 0;
}
int32_t TScreen::Width() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 0;
}
int32_t TScreen::PixelsPerInch() const
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? int32_t(s->logicalDotsPerInch()) : 96;
}

void TScreen::SetCursor(int32_t v)
{
    const TCursor cursor = TCursor(Within(v, -32768, 32767));
    // Qt stacks override cursors. Removing the previous one before setting the next keeps at most
    // one from here on the stack, so returning to crDefault restores the normal cursors in a
    // single step.
    if (cursor_ != crDefault)
        QGuiApplication::restoreOverrideCursor();
    cursor_ = cursor;
    if (cursor_ == crDefault)
        return;
    static const std::map<TCursor, Qt::CursorShape> Shapes = {
        {crNone, Qt::BlankCursor},       {crArrow, Qt::ArrowCursor},       {crCross, Qt::CrossCursor},
        {crIBeam, Qt::IBeamCursor},      {crSizeNESW, Qt::SizeBDiagCursor}, {crSizeNS, Qt::SizeVerCursor},
        {crSizeNWSE, Qt::SizeFDiagCursor}, {crSizeWE, Qt::SizeHorCursor},  {crUpArrow, Qt::UpArrowCursor},
        {crHourGlass, Qt::WaitCursor},   {crDrag, Qt::DragMoveCursor},     {crNoDrop, Qt::ForbiddenCursor},
        {crHSplit, Qt::SplitHCursor},    {crVSplit, Qt::SplitVCursor},     {crMultiDrag, Qt::DragCopyCursor},
        {crSQLWait, Qt::BusyCursor},     {crNo, Qt::ForbiddenCursor},      {crAppStart, Qt::BusyCursor},
        {crHelp, Qt::WhatsThisCursor},   {crHandPoint, Qt::PointingHandCursor}, {crSizeAll, Qt::SizeAllCursor},
    };
    const auto it = Shapes.find(cursor_);
    // A number without an entry in the table shows the plain arrow.
    QGuiApplication::setOverrideCursor(QCursor(it == Shapes.end() ? Qt::ArrowCursor : it->second));
}

int32_t TScreen::Cursors(int32_t Index) const
{
    const auto it = cursors_.find(Index);
    return it == cursors_.end() ? 0 : it->second;
}

void TScreen::SetCursors(int32_t Index, int32_t Handle)
{
    // Zero is also what Cursors returns for an unknown index, so storing it just removes the
    // entry.
    if (Handle == 0) {
        cursors_.erase(Index);
        return;
    }
    // The bound applies to new indices only; an existing entry can still be replaced when the
    // table is full.
    if (cursors_.size() >= MaxCursors && !cursors_.count(Index))
        throw rtl::EOutOfResources("Too many cursors");
    cursors_[Index] = Handle;
}

// ---- TApplication -------------------------------------------------------------------

TApplication::TApplication(rtl::TComponent* AOwner) : rtl::TComponent(AOwner), icon_(std::make_unique<TIcon>()) {}
TApplication::~TApplication() = default;

void TApplication::Terminate()
{
    // With a client main window the program ends the client's way, by a queued close that the
    // window may still refuse. Only without one is the application stopped directly and the modal
    // loops woken.
    if (QWidget* main = ClientMainWindow()) {
        QMetaObject::invokeMethod(main, "close", Qt::QueuedConnection);
        return;
    }
    rtl::Application.Terminate();
    for (QEventLoop* loop : ModalLoops())
        loop->quit();
}

bool TApplication::Terminated() const { return rtl::Application.Terminated(); }
void TApplication::ProcessMessages() { rtl::Application.ProcessMessages(); }
void TApplication::HandleMessage() { rtl::Application.ProcessMessages(); }

void TApplication::BringToFront()
{
    if (TForm* main = MainForm(); main && main->FrameWidget()) {
        main->FrameWidget()->raise();
        main->FrameWidget()->activateWindow();
    }
}

void TApplication::Minimize()
{
    if (TForm* main = MainForm(); main && main->FrameWidget())
        main->FrameWidget()->showMinimized();
}

void TApplication::Restore()
{
    if (TForm* main = MainForm(); main && main->FrameWidget() && main->FrameWidget()->isMinimized())
        main->FrameWidget()->showNormal();
}

void TApplication::ControlDestroyed(TControl* Control)
{
    // Forgets the first form when it goes, so that the next one made by CreateForm can take its
    // place.
    if (Control && rtl::FindLiveId(Control) == firstForm_)
        firstForm_ = 0;
}

// Makes an instance of a component class and makes the application its owner. The first form made
// this way becomes the main form when the client has no main window. Every failure to make a
// component ends in the same cast error.
rtl::TComponent* TApplication::CreateForm(rtl::TClass InstanceClass)
{
    if (!InstanceClass || !rtl::TObject::ClassInheritsFrom(InstanceClass, rtl::TComponent::StaticClass()))
        throw rtl::EInvalidCast("Invalid class typecast");
    rtl::TPersistent* made = nullptr;
    try {
        made = rtl::CreateInstance(InstanceClass);
    } catch (const rtl::EClassNotFound&) {
        throw rtl::EInvalidCast("Invalid class typecast");
    }
    auto* component = dynamic_cast<rtl::TComponent*>(made);
    if (!component) {
        // Nothing owns the object yet, so it has to be deleted here.
        delete made;
        throw rtl::EInvalidCast("Invalid class typecast");
    }
    InsertComponent(component);
    if (dynamic_cast<TForm*>(component) && !Live<TForm>(firstForm_))
        firstForm_ = rtl::RegisterObject(component);
    return component;
}

void TApplication::HandleException(rtl::TObject*)
{
    // Works only while an exception is being handled, as it takes the current one. The argument is
    // not used, and outside a catch block nothing happens.
    if (std::exception_ptr e = std::current_exception())
        rtl::Application.HandleException(e);
}

namespace {

// Watches the event loop for the points where it runs out of work, and the
// tool tips of controls.
class TApplicationEvents : public QObject {
public:
    static void Install()
    {
        // Installed once per Qt application object. The watcher is a child of that object, and the
        // pointer clears itself when both go, so a later application gets a new one.
        static QPointer<TApplicationEvents> events;
        QCoreApplication* app = QCoreApplication::instance();
        if (events || !app)
            return;
        events = new TApplicationEvents(app);
        app->installEventFilter(events);
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread()))
            connect(d, &QAbstractEventDispatcher::aboutToBlock, events, &TApplicationEvents::AboutToBlock);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ToolTip:
            armed_ = true;
            return ToolTip(watched, static_cast<QHelpEvent*>(e));
        case QEvent::Timer:
        case QEvent::SockAct:
        case QEvent::SockClose:
            armed_ = true;
            return false;
        // Queued calls inside the program do not count as work. The idle call below is one of
        // them, and counting it would make idling trigger itself for ever.
        default:
            // Work from outside: input, the window system, private messages.
            if (e->spontaneous() || e->type() == rtl::TMessageEvent::EventType())
                armed_ = true;
            return false;
        }
    }

private:
    explicit TApplicationEvents(QObject* parent) : QObject(parent)
    {
        clock_.start();
        wake_.setSingleShot(true);
    }

    // Once per piece of work the loop did; a handler that leaves Done
    // False is called again after a short pause, never in a busy loop.
    void AboutToBlock()
    {
        if (!armed_ || queued_ || !Application().Handlers[1])
            return;
        const qint64 now = clock_.elapsed();
        if (now < notBefore_) {
            // The timer is connected to nothing. Its event alone wakes the loop, which then comes
            // back here when the pause is over.
            if (!wake_.isActive())
                wake_.start(int(notBefore_ - now));
            return;
        }
        armed_ = false;
        queued_ = true;
        // Queued rather than called directly, so the handler runs from the event loop and not
        // inside the dispatcher's signal. Posting it also keeps the loop from going to sleep.
        QMetaObject::invokeMethod(
            this,
            [this] {
                queued_ = false;
                if (!Application().Idle()) {
                    armed_ = true;
                    // If the handler returns at 500 ms and is not done, its next call comes no
                    // sooner than 510 ms.
                    notBefore_ = clock_.elapsed() + AgainAfterMs;
                }
            },
            Qt::QueuedConnection);
    }

    bool ToolTip(QObject* watched, QHelpEvent* e)
    {
        // Held in a QPointer because the hint handler may destroy the widget; it is tested again
        // after the call.
        QPointer<QWidget> w = qobject_cast<QWidget*>(watched);
        if (!w || w->toolTip().isEmpty() || !Application().Handlers[3])
            return false;
        TControl* c = ControlOfWidget(w);
        if (!c)
            return false;
        const QString shown = w->toolTip();
        std::string text = rtl::FromQString(shown);
        THintInfo info;
        info.HintControl = c;
        info.CursorPos = {e->pos().x(), e->pos().y()};
        info.HintPos = {e->globalPos().x(), e->globalPos().y()};
        const QScreen* screen = w->screen();
        info.HintMaxWidth = screen ? screen->geometry().width() : 0;
        info.HintColor = Application().HintColor;
        const bool show = Application().DoShowHint(text, info);
        if (!w || !show || text.empty()) {
            QToolTip::hideText();
            return true;
        }
        // An unchanged text is left to Qt's own tool tip. Only a changed one is shown here, and
        // the event then ends.
        if (text == rtl::FromQString(shown))
            return false;
        QToolTip::showText(e->globalPos(), rtl::ToQString(text), w);
        return true;
    }

    static constexpr qint64 AgainAfterMs = 10;
    QElapsedTimer clock_;
    QTimer wake_;
    qint64 notBefore_ = 0;
    bool armed_ = true;
    bool queued_ = false;
};

} // namespace

void TApplication::SetHandler(size_t Index, rtl::TObject* Method)
{
    // An index beyond the handler array throws. The id is stored even for a null method, while the
    // hooks installed earlier stay and simply find no handler.
    Handlers.at(Index) = rtl::RegisterObject(Method);
    if (!Method)
        return;
    if (Index == 0)
        SetApplicationExceptionHook([](std::exception_ptr e) { return Application().DoException(e); });
    else
        TApplicationEvents::Install();
}

bool TApplication::Idle()
{
    auto* m = dynamic_cast<TIdleMethod*>(rtl::FindObject(Handlers[1]));
    // A handler that processes messages can bring the loop back to idle while it still runs. The
    // nested call reports done instead of entering it again.
    if (!m || idling_)
        return true;
    bool done = true;
    idling_ = true;
    {
        TDispatchScope scope;
        rtl::Application.Guard([&] { m->Idle(this, done); });
    }
    idling_ = false;
    return done;
}

bool TApplication::DoShowHint(std::string& HintStr, THintInfo& HintInfo)
{
    // The handler may change both the text and the hint details and may veto the hint. Without a
    // handler the hint is shown as it is.
    auto* m = dynamic_cast<TShowHintMethod*>(rtl::FindObject(Handlers[3]));
    bool canShow = true;
    if (!m)
        return canShow;
    TDispatchScope scope;
    rtl::Application.Guard([&] { m->ShowHint(HintStr, canShow, HintInfo); });
    return canShow;
}

// Returns true when the script's handler has dealt with the exception; false leaves it to the
// caller. The stored exception is thrown again only to learn its type.
bool TApplication::DoException(std::exception_ptr E)
{
    auto* m = dynamic_cast<TExceptionMethod*>(rtl::FindObject(Handlers[0]));
    if (!m || !E)
        return false;
    TDispatchScope scope;
    try {
        std::rethrow_exception(E);
    } catch (const rtl::EAbort&) {
        return false;  // the silent end of a script
    } catch (rtl::Exception& e) {
        m->ExceptionEvent(this, &e);
    } catch (const std::exception& e) {
        // The handler expects an rtl::Exception, so foreign exceptions are wrapped in a local one
        // that lasts only for the call.
        rtl::Exception wrapped(e.what());
        m->ExceptionEvent(this, &wrapped);
    } catch (...) {
        rtl::Exception wrapped("Unknown exception");
        m->ExceptionEvent(this, &wrapped);
    }
    return true;
}

void TApplication::ShowException(const rtl::Exception& E)
{
    std::string text = E.Message;
    // Ends the message with a full stop unless it has one; an empty text stays empty.
    if (!text.empty() && text.back() != '.')
        text += '.';
    MessageBox(text, Title(), 0x10);
}

int32_t TApplication::MessageBox(const std::string& Text, const std::string& Caption, int32_t Flags)
{
    const TForm* main = MainForm();
    return platform::MessageBox(main ? main->Handle() : 0, Text, Caption, uint32_t(Flags));
}

bool TApplication::Active() const { return QApplication::activeWindow() != nullptr; }

std::string TApplication::ExeName() const { return rtl::FromQString(QCoreApplication::applicationFilePath()); }

// The client's main window comes first and is adopted on demand. Only without it does the first
// form made by CreateForm count.
TForm* TApplication::MainForm() const
{
    if (QWidget* main = ClientMainWindow())
        return TForm::Adopt(main);
    return Live<TForm>(firstForm_);
}

std::string TApplication::Title() const { return rtl::Application.Title; }

void TApplication::SetTitle(const std::string& v)
{
    rtl::Application.Title = v;
}

void TApplication::SetIcon(const TIcon& v)
{
    icon_->Assign(v);
    // An empty image is stored but leaves the current window icon in place.
    if (!icon_->Image().isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon_->Image())));
}

// Wraps the message dialog in a form without count-down or check box. A type out of range is moved
// to the nearest valid one, so 9 becomes mtCustom, and button bits above the eleven known kinds
// are cut off.
std::unique_ptr<TForm> CreateMessageDialog(const std::string& Msg, int DlgType, uint32_t Buttons)
{
    TExtMessageForm* dialog = CreateExtMessageDialog(
        Msg, TMsgDlgType(std::clamp(DlgType, int(mtWarning), int(mtCustom))),
        TMsgDlgButtons(Buttons & ((1u << MsgDlgBtnCount) - 1)), TMsgDlgStruct());
    return std::make_unique<TForm>(nullptr, dialog);
}

TApplication& Application()
{
    // Made once, lives with the program.
    static TApplication* app = new TApplication;
    return *app;
}

TScreen& Screen()
{
    // Never deleted, so it can still be used while other static objects are destroyed at exit.
    static TScreen* screen = new TScreen;
    return *screen;
}

void SetClientMainWindow(QWidget* window) { TWindowList::List().Main = window; }
QWidget* ClientMainWindow() { return TWindowList::List().Main.data(); }
// Call it once for each window: nothing checks for duplicates, and a window noted twice would be
// listed twice.
void NoteClientWindow(QWidget* window)
{
    if (window)
        TWindowList::List().Add(window);
}

// The guard and the form know each other only by id, so whichever goes first can tell the other.
// The caller receives the guard and has to see that it is freed.
rtl::TObject* NewUnloadGuard(TCustomForm& form)
{
    auto* guard = new TFormUnloadGuard(rtl::FindLiveId(&form));
    form.UnloadGuard = rtl::RegisterObject(guard);
    return guard;
}


// ---- functions --------------------------------------------------------------------

void PassModalResult(TControl& Control, int32_t Result)
{
    if (TCustomForm* form = GetParentForm(&Control))
        form->SetModalResult(Result);
}

TCustomForm* GetParentForm(TControl* Control)
{
    // Climbs to the topmost parent, which must itself be a form. A form without a parent is its
    // own answer; a control whose chain ends in something else gives null.
    for (TControl* at = Control; at; at = at->Parent())
        if (!at->Parent())
            return dynamic_cast<TCustomForm*>(at);
    return nullptr;
}

TCustomForm* ValidParentForm(TControl* Control)
{
    TCustomForm* form = GetParentForm(Control);
    if (!form)
        throw EInvalidOperation(rtl::Format("Control '%s' has no parent window",
                                            {Control ? Control->Name() : std::string()}));
    return form;
}

// Turns off the visible top-level windows except the active one and returns a number for
// EnableTaskWindows. If ActiveWindow matches no control, none is spared.
uint64_t DisableTaskWindows(int32_t ActiveWindow)
{
    static uint64_t next = 0;
    const TWinControl* active = FindControl(ActiveWindow);
    std::vector<QPointer<QWidget>> disabled;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isEnabled() && (!active || w != active->Widget())) {
            w->setEnabled(false);
            disabled.emplace_back(w);
        }
    // Lists not given back are few; the oldest goes beyond a bound.
    auto& lists = TaskWindowLists();
    if (lists.size() >= 256)
        lists.erase(lists.begin());
    // Numbers start at 1, so 0 never names a list.
    const uint64_t number = ++next;
    lists[number] = std::move(disabled);
    return number;
}

void EnableTaskWindows(uint64_t WindowList)
{
    auto& lists = TaskWindowLists();
    const auto it = lists.find(WindowList);
    if (it == lists.end())
        return;
    for (const QPointer<QWidget>& w : it->second)
        if (w)
            w->setEnabled(true);
    // A list works once: giving the same number back again finds nothing and changes nothing.
    lists.erase(it);
}

// The first single ampersand decides, and a doubled one is a literal character. In "Save && E&xit"
// the pair is skipped and X is the shortcut, compared without regard to case. An ampersand at the
// very end marks nothing.
bool IsAccel(int32_t VK, const std::string& Str)
{
    const size_t n = Str.size();
    for (size_t i = 0; i + 1 < n; ++i) {
        if (Str[i] != '&')
            continue;
        if (Str[i + 1] == '&') {
            ++i;
            continue;
        }
        return std::toupper(static_cast<unsigned char>(Str[i + 1])) == std::toupper(VK & 0xFF);
    }
    return false;
}

namespace {
TShiftState KeyboardShift()
{
    // Asks for the keys held right now rather than those of the last event handled, which may be
    // out of date.
    const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
    TShiftState s = 0;
    if (m & Qt::ShiftModifier)
        s |= 1u << ssShift;
    if (m & Qt::ControlModifier)
        s |= 1u << ssCtrl;
    if (m & Qt::AltModifier)
        s |= 1u << ssAlt;
    return s;
}
} // namespace

TShiftState KeysToShiftState(int32_t Keys)
{
    TShiftState s = 0;
    if (Keys & 0x04)
        s |= 1u << ssShift;
    if (Keys & 0x08)
        s |= 1u << ssCtrl;
    if (Keys & 0x01)
        s |= 1u << ssLeft;
    if (Keys & 0x02)
        s |= 1u << ssRight;
    if (Keys & 0x10)
        s |= 1u << ssMiddle;
    // The key bits handled above have none for Alt, so it is read from the keyboard. Keys of 0x0C
    // gives Shift and Ctrl, plus Alt if it is held.
    s |= KeyboardShift() & (1u << ssAlt);
    return s;
}

TShiftState KeyDataToShiftState(int32_t KeyData)
{
    TShiftState s = KeyboardShift() & ((1u << ssShift) | (1u << ssCtrl));
    // Here Alt comes from bit 29 of the key data, while Shift and Ctrl are read from the keyboard.
    if (uint32_t(KeyData) & 0x20000000u)
        s |= 1u << ssAlt;
    return s;
}

// True while one of this application's own windows is the active one.
bool ForegroundTask() { return QApplication::activeWindow() != nullptr; }

} // namespace vcl
