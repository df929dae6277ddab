#include "ui/MainWindowLink.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "ui/FrmWinOptionsSource.h"
#include "ui/KColorSelector.h"
#include "ui/MColorSelector.h"
#include "vcl/Controls.h"

namespace {
TMainWindowLink* g_link = nullptr;
} // namespace

TMainWindowLink::TMainWindowLink()
{
    statusTimer_.setInterval(4000);
    connect(&statusTimer_, &QTimer::timeout, this, [this] {
        // A virtual call, so a derived link clears its own pane; the stop on the next line makes a
        // repeating timer run once.
        SetStatusPaneText("");
        statusTimer_.stop();
    });
}

TMainWindowLink::~TMainWindowLink()
{
    // A link that was already replaced must not clear its successor's pointer.
    if (g_link == this)
        g_link = nullptr;
}

void TMainWindowLink::ChildActivated(QWidget* Child) { activeChild_ = Child; }

QWidget* TMainWindowLink::FormParent() const { return MdiArea(); }

void TMainWindowLink::AdoptForm(QWidget* Form) { AddToArea(Form); }

QMdiSubWindow* TMainWindowLink::AddToArea(QWidget* Form)
{
    QMdiArea* area = MdiArea();
    if (!Form || !area)
        return nullptr;
    // Read before addSubWindow() reparents the form. Without the explicit hide below, the frame of
    // a hidden form would appear together with the area.
    const bool hidden = Form->isHidden();
    QMdiSubWindow* sub = area->addSubWindow(Form);
    // QMdiArea sets this attribute on frames it creates. With it off, closing the frame only hides
    // it and the form inside survives.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    if (hidden)
        sub->hide();
    // The frame goes with its form (held as a plain object: the frame may
    // be half destroyed itself).
    connect(Form, &QObject::destroyed, sub, [frame = QPointer<QObject>(sub)] {
        if (frame)
            frame->deleteLater();
    });
    return sub;
}

void TMainWindowLink::ShowWindowOptions(TFtmIRC* Form) { ::ShowWindowOptions(Form); }

TKColorSelector* TMainWindowLink::KColorSelector()
{
    if (!kColors_)
        kColors_ = std::make_unique<TKColorSelector>();
    return kColors_.get();
}

TMColorSelector* TMainWindowLink::MColorSelector()
{
    if (!mColors_)
        mColors_ = std::make_unique<TMColorSelector>();
    return mColors_.get();
}

void TMainWindowLink::SetConnectionPane(const std::string& Text, TConnectionPicture Picture)
{
    connectionText_ = Text;
    // Unchanged replaces the text alone and keeps the last real picture.
    if (Picture != TConnectionPicture::Unchanged)
        connectionPicture_ = Picture;
}

void TMainWindowLink::LoadCommandHistory(const std::string&, const std::string&, rtl::TStringList&) {}

void TMainWindowLink::DoLastLines(const std::string&, const std::string&, TGConsole*) {}

bool TMainWindowLink::RunShortScript(const std::string&) { return false; }

void TMainWindowLink::ShowFavourites(TServer*) {}

TMainWindowLink* MainWindowLink()
{
    if (!g_link) {
        static TMainWindowLink* standIn = new TMainWindowLink; // lives to the end
        g_link = standIn;
    }
    return g_link;
}

TMainWindowLink* SetMainWindowLink(TMainWindowLink* Link)
{
    TMainWindowLink* old = g_link;
    g_link = Link;
    return old;
}

vcl::TCustomImageList* TMainWindowLink::MenuImageList() const
{
    // Only a number is kept and looked up at each call; an object of another type gives null.
    return images_ ? dynamic_cast<vcl::TCustomImageList*>(rtl::FindObject(images_)) : nullptr;
}

void TMainWindowLink::SetMenuImageList(vcl::TCustomImageList* Images)
{
    images_ = Images ? rtl::RegisterObject(Images) : 0;
}
