/*
 * Shows a category list beside a stack of option pages and writes the pages to a profile on OK.
 * The first show picks the profile, measures each page to fix the window's size, and selects the
 * start page. Selecting a row makes its page if needed and loads it from profile_, so frames_
 * stays null for pages not visited and OK saves just those that were made. OK and Cancel both end
 * in done, which drops the pages.
 */
#include "dialogs/FrmOptionsHolderSource.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "core/ServerList.h"
#include "core/StartupProfile.h"
#include "core/userprofile.h"
#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/OptionsList.h"
#include "platform/Colors.h"
#include "platform/MessageBox.h"
#include "rtl/Application.h"
#include "rtl/IniFiles.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/AppFont.h"
#include "ui/Echoes.h"
#include "utils/ExtFuncs.h"
#include "utils/Global.h"
#include "utils/Version.h"

namespace {

// Set by the constructor and cleared by the destructor, so it also points to a dialog that is
// hidden or not yet shown. With two dialogs it holds the one made last. It does not own the
// dialog.
TFrmOptionsHolder* g_open = nullptr;

constexpr int HeaderMinWidth = 357;
constexpr int DesignWidth = 534;
constexpr int DesignHeight = 400;
constexpr uint32_t MB_ICONERROR = 0x10;

// A child widget does not fill its background from its palette by itself, so autoFillBackground
// has to be on for the colour to show.
void Paint(QWidget* w, platform::TColor colour, QPalette::ColorRole role = QPalette::Window)
{
    QPalette p = w->palette();
    p.setColor(role, platform::ColorToQColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

// Does nothing for a widget that is not a QFrame. A width of 0 removes the border.
void SetBorder(QWidget* w, int width)
{
    if (auto* f = qobject_cast<QFrame*>(w)) {
        f->setFrameShape(width > 0 ? QFrame::Box : QFrame::NoFrame);
        f->setLineWidth(width);
    }
}

} // namespace

TFrmOptionsHolder* OpenOptionsDialog() { return g_open; }

TFrmOptionsHolder::TFrmOptionsHolder(QWidget* parent) : QDialog(parent)
{
    g_open = this;
    setObjectName(QStringLiteral("FrmOptionsHolder"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowContextHelpButtonHint);
    setSizeGripEnabled(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 6);
    root->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    root->addLayout(top, 1);

    // The category list at the left.
    auto* left = new QFrame(this);
    LeftPanel = left;
    left->setObjectName(QStringLiteral("Panel1"));
    left->setFixedWidth(149);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(1, 1, 1, 1);
    leftLayout->setSpacing(0);
    auto* caption = new QLabel(QStringLiteral("Category"), left);
    CategoryCaption = caption;
    caption->setObjectName(QStringLiteral("Panel3"));
    caption->setContentsMargins(4, 2, 4, 2);
    leftLayout->addWidget(caption);
    ListBox1 = new QListWidget(left);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFrameShape(QFrame::NoFrame);
    ListBox1->setUniformItemSizes(true);
    for (const TOption& o : OptionPages)
        ListBox1->addItem(QString::fromUtf8(o.ListText));
    leftLayout->addWidget(ListBox1, 1);
    top->addWidget(left);

    // The header strip, the page and nothing else at the right.
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* header = new QFrame(this);
    HeaderStrip = header;
    header->setObjectName(QStringLiteral("Panel2"));
    header->setMinimumWidth(HeaderMinWidth);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(1, 1, 1, 1);
    auto* inner = new QWidget(header);
    HeaderInner = inner;
    inner->setObjectName(QStringLiteral("Panel4"));
    headerLayout->addWidget(inner);
    auto* innerLayout = new QHBoxLayout(inner);
    innerLayout->setContentsMargins(6, 2, 6, 2);
    innerLayout->setSpacing(16);
    Label23 = new QLabel(QStringLiteral("General Settings"), inner);
    Label23->setObjectName(QStringLiteral("Label23"));
    QFont bold = Label23->font();
    bold.setBold(true);
    Label23->setFont(bold);
    Label24 = new QLabel(QStringLiteral("Specify your user information"), inner);
    Label24->setObjectName(QStringLiteral("Label24"));
    Label24->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {Label23, Label24}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, platform::ColorToQColor(platform::clWindow));
        l->setPalette(p);
    }
    innerLayout->addWidget(Label23);
    innerLayout->addStretch();
    innerLayout->addWidget(Label24);
    right->addWidget(header);
    FrameHolder = new QWidget(this);
    FrameHolder->setObjectName(QStringLiteral("FrameHolder"));
    stack_ = new QStackedLayout(FrameHolder);
    stack_->setContentsMargins(0, 0, 0, 0);
    right->addWidget(FrameHolder, 1);
    top->addLayout(right, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("Cancel"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Keeps OK the default button even while Cancel has the focus.
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    root->addLayout(buttons);

    // Goes to OkClick and not straight to accept, because a failed save must leave the dialog
    // open.
    connect(Button1, &QPushButton::clicked, this, [this] { rtl::Application.Guard([&] { OkClick(); }); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // Mouse, keyboard and setCurrentRow all end up in this signal, so the code can change page
    // just by setting the row.
    connect(ListBox1, &QListWidget::currentRowChanged, this,
            [this] { rtl::Application.Guard([&] { SelectCategory(); }); });
    resize(DesignWidth, DesignHeight);
}

TFrmOptionsHolder::~TFrmOptionsHolder()
{
    // A newer dialog may have taken the pointer over; its entry must then stay.
    if (g_open == this)
        g_open = nullptr;
}

// Null both for a row out of range and for a page that has not been made yet.
TOptGeneral* TFrmOptionsHolder::Frame(int Row) const
{
    return Row >= 0 && Row < OptionPageCount ? frames_[size_t(Row)].data() : nullptr;
}

int TFrmOptionsHolder::FramesMade() const
{
    // A QPointer turns null when its page is deleted, so only living pages count.
    return int(std::count_if(frames_.begin(), frames_.end(), [](const auto& f) { return !f.isNull(); }));
}

// Sets profile_ to the first of these that exists: the active server's profile, the file named in
// the global settings, or a new profile with default values. Only the last case fills
// fileForSave_.
void TFrmOptionsHolder::ChooseProfile()
{
    if (TServer* server = FindActiveServer()) {
        if (TUserProfile* p = server->GetProfile()) {
            profile_ = p->Shared();
            // The shared_ptr made here has an empty owner, so it points to the profile without
            // ever deleting it. The profile must then outlive this dialog's use of it.
            if (!profile_)
                profile_ = std::shared_ptr<TUserProfile>(std::shared_ptr<void>(), p); // not shared: not held
            return;
        }
    }
    profile_ = std::make_shared<TUserProfile>();
    std::string name;
    // Only the base name of what is read counts: "old/Home.dat" and "Home" both lead to Home.dat
    // in the profiles folder.
    ReadGlobalIni("defaults", "profile", "", name);
    // Without a name the start-up's choice, Default.dat, is the file.
    const std::string file = name.empty() ? ProfilesFolder + "Default.dat"
                                          : ProfilesFolder + rtl::ChangeFileExt(rtl::ExtractFileName(name), "") + ".dat";
    const std::string found = rtl::FindPathNoCase(file);
    if (rtl::FileExists(found)) {
        profile_->LoadFromFile(found);
    } else {
        profile_->LoadDefaults();
        // Kept for OkClick, which gives the profile this file name only once OK is pressed.
        fileForSave_ = file;
    }
}

void TFrmOptionsHolder::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The set-up below runs once in the dialog's life; a later show leaves size and selection
    // alone.
    if (shown_)
        return;
    shown_ = true;
    rtl::Application.Guard([&] {
        // Has to come first: SelectCategory makes no page while profile_ is null, and ApplyLook
        // reads a key from it.
        ChooseProfile();
        // The fonts must be in place before FitLargestPage, which measures texts and pages with
        // them.
        for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(Label23),
                           static_cast<QWidget*>(Label24)})
            TakeAppFont(w);
        FitLargestPage();
        // A start page past the end falls back to the first one. A negative one is kept and means
        // that no page is selected.
        if (startPage_ > OptionPageCount - 1)
            startPage_ = 0;
        if (startPage_ >= 0) {
            // setCurrentRow sends no signal when the row is already current, so the page has to be
            // made by a direct call.
            if (ListBox1->currentRow() == startPage_)
                SelectCategory();
            else
                ListBox1->setCurrentRow(startPage_);
        }
        ApplyLook(profile_->ReadKey(kFlat));
        // The list selects its first row when it takes the focus without one.
        (startPage_ >= 0 ? static_cast<QWidget*>(ListBox1) : Button2)->setFocus();
    });
}

void TFrmOptionsHolder::FitLargestPage()
{
    // Each page is made once in the dialog's font to learn what it needs;
    // the pages shown are made anew when their row is selected.
    QSize page(0, 0);
    for (const TOption& o : OptionPages) {
        // The probe is a child of FrameHolder, so it is measured with the dialog's font. Deleting
        // it at the end of each round also takes it out of its parent.
        std::unique_ptr<TOptGeneral> probe(o.FrameClass(FrameHolder));
        // Width and height grow separately: pages of 300x200 and 250x260 need 300x260.
        page = page.expandedTo(probe->minimumSizeHint());
    }
    FrameHolder->setMinimumSize(page);
    // The header holds the longest title and the longest description.
    int title = 0;
    int description = 0;
    for (const TOption& o : OptionPages) {
        title = std::max(title, Label23->fontMetrics().horizontalAdvance(QString::fromUtf8(o.ListText).trimmed()));
        description =
            std::max(description, Label24->fontMetrics().horizontalAdvance(QString::fromUtf8(o.Description)));
    }
    // The label's margin lies on both sides of the text, so a title 120 wide with a margin of 2
    // needs 124.
    Label23->setMinimumWidth(title + 2 * Label23->margin());
    Label24->setMinimumWidth(description + 2 * Label24->margin());
    // Every category shows whole, without scrolling.
    const int frame = 2 * ListBox1->frameWidth();
    // Only widens the panel. With no frame, a column hint of 170 gives 178 and replaces the
    // constructor's 149; a hint of 120 gives 128 and changes nothing.
    LeftPanel->setFixedWidth(std::max(LeftPanel->width(), ListBox1->sizeHintForColumn(0) + frame + 8));
    // The items have uniform sizes, so the height of row 0 stands for each row.
    ListBox1->setMinimumHeight(ListBox1->count() * ListBox1->sizeHintForRow(0) + frame);
    // The layout must take in the new minimum sizes before minimumSizeHint is asked below.
    layout()->activate();
    // The design size is the lower bound in each direction: a hint of 500x450 gives a fixed
    // 534x450.
    setFixedSize(minimumSizeHint().expandedTo(QSize(DesignWidth, DesignHeight)));
}

void TFrmOptionsHolder::ApplyLook(bool Flat)
{
    auto* caption = CategoryCaption;
    auto* left = qobject_cast<QFrame*>(LeftPanel);
    if (Flat) {
        caption->setFrameShape(QFrame::NoFrame);
        SetBorder(left, 1);
        SetBorder(HeaderStrip, 1);
        const platform::TColor panel = BlendColors(platform::clWindow, platform::clBtnFace, 120);
        Paint(left, panel);
        Paint(HeaderStrip, panel);
        Paint(HeaderInner, BlendColors(platform::clAppWorkSpace, platform::clWindow, 55));
    } else {
        caption->setFrameShape(QFrame::Panel);
        caption->setFrameShadow(QFrame::Raised);
        left->setFrameShape(QFrame::Panel);
        left->setFrameShadow(QFrame::Sunken);
        Paint(left, platform::clBtnFace);
        Paint(HeaderInner, platform::clAppWorkSpace);
        // An item view draws its background with the Base role, so the default Window role would
        // not colour the list.
        Paint(ListBox1, platform::clWindow, QPalette::Base);
    }
}

void TFrmOptionsHolder::SelectCategory()
{
    const int selected = ListBox1->currentRow();
    const TOption* row = nullptr;
    // Finds the page by its ListIndex. Without a match the page now shown stays.
    for (const TOption& o : OptionPages)
        if (o.ListIndex == selected) {
            row = &o;
            break;
        }
    if (!row || !profile_)
        return;
    // The page's place in OptionPages is its index in frames_ and the number stored under
    // kOptionsPg. showEvent and SavePage use that same number as a list row, so each ListIndex
    // must equal the entry's place in the table.
    const int index = int(row - OptionPages);
    Label23->setText(ListBox1->item(selected)->text().trimmed());
    Label24->setText(QString::fromUtf8(row->Description));
    // Only remembers the page for later; a failed write must not stop the page from opening.
    try {
        profile_->WriteKey(kOptionsPg, index);
    } catch (...) {
    }
    // A reference to the slot, so that the assignment below stores the new page in frames_.
    QPointer<TOptGeneral>& frame = frames_[size_t(index)];
    if (!frame) {
        frame = row->FrameClass(FrameHolder);
        stack_->addWidget(frame);
        // Loaded only when made, so coming back to a page shows the user's unsaved changes and not
        // the profile's values again.
        frame->LoadFromProfile(*profile_);
    }
    stack_->setCurrentWidget(frame);
}

// Turns any exception from a page into a message and false, so the caller can still close its
// write batch. The page for Row must have been made; OkClick checks that.
bool TFrmOptionsHolder::SavePage(int Row)
{
    try {
        frames_[size_t(Row)]->SaveToProfile(*profile_);
        return true;
    } catch (...) {
        // Brings the failing page to the front first, so the message appears over the settings it
        // is about.
        ListBox1->setCurrentRow(Row);
        platform::MessageBox(0, rtl::ExceptionMessage(std::current_exception()), "Options", MB_ICONERROR);
        return false;
    }
}

void TFrmOptionsHolder::OkClick()
{
    if (!profile_)
        return;
    // True only for a profile that ChooseProfile filled with defaults, since nothing else there
    // sets fileForSave_.
    if (!profile_->Ini() && !fileForSave_.empty()) {
        // Saved as the default profile, so the settings are not lost.
        profile_->SetFileName(fileForSave_);
        profile_->OpenIniFile();
    }
    // The pages write into one batch, which reaches the file in one
    // replace at its end, also after a page failed (what the pages wrote
    // until then stays written).
    rtl::TIniFile* ini = profile_->Ini();
    if (ini)
        ini->BeginUpdate();
    bool saved = true;
    // Skips pages that were not visited, as they hold no changes, and stops at the first page that
    // fails.
    for (int row = 0; row < OptionPageCount && saved; ++row)
        if (frames_[size_t(row)])
            saved = SavePage(row);
    // Runs after a failed page too, so that each BeginUpdate gets its EndUpdate; that is why saved
    // is tested only further down.
    if (ini) {
        try {
            ini->EndUpdate();
        } catch (...) {
            // When the file cannot be written the dialog stays open, and the profile is not made
            // the current one.
            platform::MessageBox(0, rtl::ExceptionMessage(std::current_exception()), "Options", MB_ICONERROR);
            return;
        }
    }
    if (!saved)
        return;
    // Reached only when the pages and the file were written without an error.
    SetCurrentProfile(profile_);
    accept();
}

// Cancel, Escape and the close button lead here. Changes on the pages stay in their controls until
// SavePage runs, so there is nothing to undo, but what an earlier failed OK has written remains.
void TFrmOptionsHolder::reject()
{
    // Keeps the page selected last (written as it was selected).
    if (profile_ && profile_->Ini()) {
        // An error while writing is dropped, so that it cannot keep the dialog from closing.
        try {
            profile_->Ini()->UpdateFile();
        } catch (...) {
        }
    }
    QDialog::reject();
}

// QDialog's accept and reject both call this, so the pages go away however the dialog ends.
// deleteLater leaves each page alive until control is back in the event loop, while the cleared
// slot makes Frame return null at once.
void TFrmOptionsHolder::done(int Result)
{
    for (QPointer<TOptGeneral>& frame : frames_) {
        if (frame) {
            stack_->removeWidget(frame);
            frame->deleteLater();
        }
        frame = nullptr;
    }
    QDialog::done(Result);
}
