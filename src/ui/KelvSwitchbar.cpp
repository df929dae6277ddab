/*
 * Draws a row or column of switch buttons, one for each Data pointer, and reports clicks and
 * hovering through callbacks. list_ owns the buttons in display order; byData_ and pressed_ hold
 * plain pointers to them, so a button must leave both before it is destroyed. Layout computes the
 * rectangles and cut captions from the current size, and the painting, moving and pressing code
 * calls it before using them. Adding a button keeps the order given by SortKey, and pressing one
 * releases those pressed before. Callbacks may delete a button or the bar itself.
 */
#include "ui/KelvSwitchbar.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"

using namespace platform;

namespace {

// Horizontal line from (x1, y) to (x2, y), both ends included.
void HLine(QPainter& p, int x1, int x2, int y) { p.drawLine(x1, y, x2, y); }
void VLine(QPainter& p, int x, int y1, int y2) { p.drawLine(x, y1, x, y2); }

// A raised bar: highlight at top and left, shadow at right and bottom.
void RaisedBar(QPainter& p, int left, int top, int width, int bottom)
{
    // bottom lies one past the last pixel row, while right is the last column: left 1 and width 2
    // give the highlight at x 1 and the shadow at x 2. The shadow comes second and takes the
    // shared corners.
    const int right = left + width - 1;
    p.setPen(ColorToQColor(clBtnHighlight));
    HLine(p, left, right, top);
    VLine(p, left, top, bottom - 1);
    p.setPen(ColorToQColor(clBtnShadow));
    HLine(p, left, right, bottom - 1);
    VLine(p, right, top, bottom - 1);
}

// The least button height of a top or bottom bar, and the room its text
// leaves at the smallest fonts.
constexpr int kMinButtonHeight = 21;
constexpr int kTextMargin = 8;

// What a DCC chat's button shows before its partner's nick, so that it
// reads apart from a query's with the same nick.
const QString kChatMarker = QStringLiteral("=");

} // namespace

TColor MixColors(TColor Color1, TColor Color2, uint8_t A)
{
    const uint32_t c1 = uint32_t(ColorToRGB(Color1));
    const uint32_t c2 = uint32_t(ColorToRGB(Color2));
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t b1 = (c1 >> shift) & 0xFF;
        const uint32_t b2 = (c2 >> shift) & 0xFF;
        // A is the weight of Color2. The weights add up to 255 but the division is by 256, and
        // each product is rounded down, so the sum cannot pass 255 and comes out a little dark:
        // 200 and 100 with A 128 give 99 + 50 = 149, and two bytes of 255 with A 130 give 124 +
        // 129 = 253.
        const uint32_t b = (255u - A) * b1 / 256 + b2 * A / 256;
        result |= (b & 0xFF) << shift;
    }
    return TColor(result);
}

TKelvSwitchbar::TKelvSwitchbar(QWidget* parent)
    : QWidget(parent), ditherColor_(MixColors(clBtnFace, clWhite, 130))
{
    setMouseTracking(true);
    // Qt then leaves the background alone, so paintEvent has to fill the whole bar itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    ApplyAlign();
}

TKelvSwitchbar::~TKelvSwitchbar() = default;

QSize TKelvSwitchbar::sizeHint() const
{
    return Horizontal() ? QSize(400, BarHeight()) : QSize(99, 200);
}

int TKelvSwitchbar::ButtonHeight() const
{
    // A font 13 pixels high gives 21, one of 16 gives 24.
    return std::max(kMinButtonHeight, QFontMetrics(font()).height() + kTextMargin);
}

PSwitchButton TKelvSwitchbar::FindButton(const void* Data) const
{
    auto it = byData_.find(Data);
    return it == byData_.end() ? nullptr : it->second;
}

// Data identifies the button: a second call with the same pointer changes only Group and Kind of
// the button already there and ignores the other arguments, Down included. The bar owns the
// returned button until RemoveButton.
PSwitchButton TKelvSwitchbar::AddButton(void* Window, const void* Data, const std::string& Caption,
                                        int ImageIndex, bool Down, const std::string& Group,
                                        const std::string& Kind)
{
    PSwitchButton button = FindButton(Data);
    if (button) {
        const std::string before = SortKey(*button);
        button->Group = Group;
        button->Kind = Kind;
        if (SortKey(*button) != before)
            sorted_ = false;
    } else {
        auto b = std::make_unique<TSwitchButton>();
        b->Window = Window;
        b->Data = Data;
        b->ImageIndex = ImageIndex;
        b->Caption = Caption;
        b->Group = Group;
        b->Kind = Kind;
        button = b.get();
        auto& items = list_.items_;
        // The binary search needs a sorted list. Otherwise the button is appended, and Sort below
        // puts it in place if a sort type is set. With the keys a, b, b, c a new b goes in at
        // index 3, after its equals.
        if (sorted_ && sortType_ != tbsNone) {
            // Where a stable sort puts it: after the buttons of its key.
            const std::string key = SortKey(*button);
            const auto at = std::upper_bound(items.begin(), items.end(), key,
                                             [this](const std::string& k, const auto& other) { return k < SortKey(*other); });
            items.insert(at, std::move(b));
        } else {
            items.push_back(std::move(b));
        }
        // The button stays at one address while its owner moves about in the vector, so plain
        // pointers to it remain valid.
        byData_[Data] = button;
        if (Down)
            Press(button);
    }
    if (!sorted_)
        Sort();
    Layout();
    update();
    return button;
}

void TKelvSwitchbar::RemoveButton(const void* Data)
{
    auto found = byData_.find(Data);
    if (found != byData_.end()) {
        const PSwitchButton button = found->second;
        // Both plain pointers go before the owning entry is erased, or FindButton and ReleaseAll
        // would later lead to freed memory.
        byData_.erase(found);
        std::erase(pressed_, button);
        auto& items = list_.items_;
        // From the end: the newest windows close first most often.
        for (size_t i = items.size(); i-- > 0;)
            if (items[i].get() == button) {
                items.erase(items.begin() + std::ptrdiff_t(i));
                break;
            }
        Layout();
    }
    update();
}

void TKelvSwitchbar::SelectButton(const void* Data)
{
    PSwitchButton button = FindButton(Data);
    if (!button || button->Down)
        return;
    Press(button);
    update();
}

void TKelvSwitchbar::UnselectButton(const void* Data)
{
    if (PSwitchButton button = FindButton(Data); button && button->Down)
        button->Down = false;
    update();
}

// The colour applies to the caption alone; -1 hands it back to the bar's own colours.
void TKelvSwitchbar::SetButtonState(const void* Data, TColor Color)
{
    PSwitchButton button = FindButton(Data);
    if (!button || button->FontColor == Color)
        return;
    button->FontColor = Color;
    update();
}

// The parts are joined without a separator, the most significant first: Group net, Kind 4 and
// caption Bob give net4bob with tbsUsePrefix, bob with tbsName and 4bob otherwise. Comparison is
// by character, so a Kind of 10 sorts before a Kind of 4.
std::string TKelvSwitchbar::SortKey(const TSwitchButton& b) const
{
    switch (sortType_) {
    case tbsName: return rtl::LowerCase(b.Caption);
    case tbsUsePrefix: return b.Group + b.Kind + rtl::LowerCase(b.Caption);
    default: return b.Kind + rtl::LowerCase(b.Caption);
    }
}

void TKelvSwitchbar::Sort()
{
    sorted_ = true;
    if (sortType_ == tbsNone)
        return;
    // Keys are built once per button instead of once per comparison. The owners are moved out and
    // back one for one, so list_ keeps its size and the buttons their addresses.
    std::vector<std::pair<std::string, std::unique_ptr<TSwitchButton>>> keyed;
    keyed.reserve(list_.items_.size());
    for (auto& b : list_.items_)
        keyed.emplace_back(SortKey(*b), std::move(b));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        list_.items_[i] = std::move(keyed[i].second);
    Layout();
}

void TKelvSwitchbar::ReleaseAll()
{
    for (PSwitchButton b : pressed_)
        b->Down = false;
    pressed_.clear();
    unsetCursor();
}

void TKelvSwitchbar::Press(PSwitchButton button)
{
    ReleaseAll();
    button->Down = true;
    pressed_.push_back(button);
}

PSwitchButton TKelvSwitchbar::ButtonAt(QPoint p) const
{
    for (const auto& b : list_.items_)
        if (b->ButtonRect.Contains(p))
            return b.get();
    return nullptr;
}

void TKelvSwitchbar::SetFlat(bool value)
{
    flat_ = value;
    if (!flat_)
        color_ = clBtnFace;
    update();
}

void TKelvSwitchbar::SetStretchButtons(bool value)
{
    stretchButtons_ = value;
    Layout();
    update();
}

void TKelvSwitchbar::SetImages(QList<QPixmap> images)
{
    images_ = std::move(images);
    update();
}

void TKelvSwitchbar::SetDragHandleVisible(bool value)
{
    dragHandleVisible_ = value;
    Layout();
    update();
}

void TKelvSwitchbar::SetDragHandle(TDragHandleStyle value)
{
    dragHandle_ = value;
    Layout();
    update();
}

void TKelvSwitchbar::SetAlign(TAlign value)
{
    align_ = value;
    ApplyAlign();
    Layout();
    update();
}

void TKelvSwitchbar::ApplyAlign()
{
    // A bar along the top or bottom is as high as its buttons (25 at the
    // smallest fonts); any other is 99 wide.
    if (Horizontal()) {
        setMinimumSize(0, BarHeight());
        setMaximumSize(QWIDGETSIZE_MAX, BarHeight());
    } else {
        setMinimumSize(99, 0);
        setMaximumSize(99, QWIDGETSIZE_MAX);
    }
}

void TKelvSwitchbar::SetColor(TColor value)
{
    color_ = value;
    update();
}

void TKelvSwitchbar::SetFontColor(TColor value)
{
    fontColor_ = value;
    update();
}

std::string TKelvSwitchbar::Hint() const
{
    return rtl::FromQString(toolTip());
}

void TKelvSwitchbar::SetHint(const std::string& hint)
{
    setToolTip(rtl::ToQString(hint));
}

// Includes the gap after the handle: dhDouble draws up to x 6 and its buttons start at x 11.
int TKelvSwitchbar::DragHandleWidth() const
{
    switch (dragHandle_) {
    case dhFlatSingle: return 4;
    case dhSingle: return 6;
    case dhDouble: return 10;
    default: return 7; // dhXP, dhFlatDouble
    }
}

void TKelvSwitchbar::Layout()
{
    const int w = width();
    const int h = height();
    const int buttonHeight = ButtonHeight();
    int x = 2;
    int y = 2;
    dragRect_ = {};
    if (dragHandleVisible_ && Horizontal()) {
        x = 1 + DragHandleWidth();
        dragRect_ = {1, 2, x - 2, h - 2};
    }
    const int count = list_.Count();
    int buttonWidth = 88;
    // A full button takes 91 pixels with its gap. On a bar 400 wide, four buttons need 369 and
    // keep 88; five need 460, which is over 394, so each gets 391 / 5 - 1 = 77. An empty bar must
    // not reach the division.
    if (stretchButtons_ || count * 91 + 5 >= w - 6)
        buttonWidth = count > 0 ? (w - 9) / count - 1 : 88;
    const bool maximized = window() && window()->isMaximized();
    const QString fontKey = font().key();
    for (const auto& b : list_.items_) {
        TSwitchRect& r = b->ButtonRect;
        if (Horizontal()) {
            r.Left = x;
            // The widths leave out the drag handle, so the last button may run over and is cut at
            // the edge: with dhXP the fifth of five buttons 77 wide starts at 328, would end at
            // 405 and ends at 397.
            r.Right = x + buttonWidth >= w ? w - 3 : x + buttonWidth;
            r.Top = 2;
            r.Bottom = 2 + buttonHeight - (maximized ? 1 : 0);
            x += buttonWidth + 3;
        } else {
            // A column has fixed sides and a gap of 3: at the least height the first button spans
            // 2 to 25 and the second starts at 28.
            r = {3, y, 94, y + buttonHeight + 2};
            y += buttonHeight + 5;
        }
        // Buttons beyond the bar (or squeezed to nothing) are not drawn.
        if (r.Width() > 0 && r.Height() > 0 && r.Left < w && r.Top < h)
            FitCaption(*b, fontKey);
    }
}

void TKelvSwitchbar::FitCaption(TSwitchButton& b, const QString& fontKey)
{
    QFont f = font();
    if (!b.FontName.empty())
        f.setFamily(rtl::ToQString(b.FontName));
    // A DCC chat's marker stays whole; the nick after it is cut.
    const QString marker = b.Kind == "4" ? kChatMarker : QString();
    const int textX = b.ButtonRect.Left + 23;
    // 23 pixels on the left are kept for the image and 2 stay free on the right: a button from 2
    // to 90 leaves 90 - 25 - 2 = 63. paintEvent starts the text at the same 23.
    const int width = b.ButtonRect.Right - textX - 2;
    std::string key = b.Caption;
    // What the result depends on goes into the key, so that paints and mouse moves, which call
    // Layout, do not measure the text again. The zero bytes keep neighbouring parts from running
    // together.
    key.append(1, '\0').append(b.FontName).append(1, '\0').append(b.Kind).append(1, '\0');
    key.append(rtl::FromQString(fontKey)).append(1, '\0').append(std::to_string(width));
    if (key == b.FitKey)
        return;
    b.FitKey = std::move(key);
    const QFontMetrics fm(f);
    const int room = width - fm.horizontalAdvance(marker);
    QString caption = rtl::ToQString(b.Caption);
    b.Truncated = false;
    if (fm.horizontalAdvance(caption) > room) {
        // The longest start that stays narrower than the room with "...".
        const QString dots = QStringLiteral("...");
        int n = int(caption.size()) - 1;
        // No start fits where the dots alone do not.
        if (fm.horizontalAdvance(dots) >= room)
            n = 1;
        // Steps back until start and dots are narrower than the room. If each character took 7
        // pixels and the dots 21, a room of 63 would cut ten characters to five: 5 * 7 + 21 = 56.
        // Stopping after a high surrogate would split a character, so those places are passed
        // over.
        while (n > 1) {
            if (caption.at(n - 1).isHighSurrogate()) {
                --n;
                continue;
            }
            if (fm.horizontalAdvance(caption.left(n) + dots) < room)
                break;
            --n;
        }
        // At least one character stays even if it does not fit; paintEvent clips it. A caption of
        // one character arrives here with n at 0.
        if (n < 1)
            n = 1;
        if (n < caption.size() && caption.at(n - 1).isHighSurrogate())
            ++n;
        caption = caption.left(n) + dots;
        b.Truncated = true;
    }
    caption.prepend(marker);
    b.Shown = rtl::FromQString(caption);
}

void TKelvSwitchbar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int textHeight = QFontMetrics(font()).height(); // of "|"
    const int w = width();
    const int h = height();
    const int buttonHeight = ButtonHeight();
    // How much taller than the smallest the buttons are: what they hold
    // moves down by half of it.
    const int grown = buttonHeight - kMinButtonHeight;

    color_ = flat_ ? flatColors_.color : clBtnFace;
    p.fillRect(rect(), ColorToQColor(color_));

    Layout();
    if (dragHandleVisible_ && Horizontal()) {
        const int x = 1;
        const QColor handle = ColorToQColor(MixColors(clBtnShadow, clWhite, 80));
        switch (dragHandle_) {
        case dhXP:
            p.setPen(QPen(handle, 1));
            // Eight short lines, from y 6 to 20 at the least height; buttons 4 pixels taller move
            // them to 8 and 22.
            for (int sy = 6 + grown / 2; sy <= 20 + grown / 2; sy += 2)
                HLine(p, x + 1, x + 3, sy);
            break;
        case dhFlatSingle:
            p.fillRect(x, 2, 2, h - 4, handle);
            break;
        case dhFlatDouble:
            p.fillRect(x, 2, 2, h - 4, handle);
            p.fillRect(x + 3, 2, 2, h - 4, handle);
            break;
        case dhSingle:
            RaisedBar(p, x, 2, 2, h - 2);
            break;
        case dhDouble:
            RaisedBar(p, x, 2, 2, h - 2);
            RaisedBar(p, x + 4, 2, 2, h - 2);
            break;
        }
    }

    for (const auto& bp : list_.items_) {
        TSwitchButton& b = *bp;
        const TSwitchRect r = b.ButtonRect;
        // Buttons beyond the bar (or squeezed to nothing) are not drawn.
        if (r.Width() <= 0 || r.Height() <= 0 || r.Left >= w || r.Top >= h)
            continue;

        TColor fill;
        TColor border = clBtnShadow;
        TColor fontColor;
        if (flat_) {
            if (hotTrack_ && b.Hot) {
                fill = b.Down ? flatColors_.BtnHotDown : flatColors_.BtnHot;
                border = b.Down ? flatColors_.BorderHotDown : flatColors_.BorderHot;
                fontColor = b.Down ? flatColors_.FontHotDown : flatColors_.FontHot;
            } else {
                fill = b.Down ? flatColors_.BtnDown : flatColors_.BtnNormal;
                border = b.Down ? flatColors_.BorderDown : flatColors_.BorderNormal;
                fontColor = b.Down ? flatColors_.FontDown : flatColors_.FontNormal;
            }
        } else {
            // Without the flat style the border colour is not used; the frame below is drawn from
            // highlight and shadow. With hot tracking, a raised button under the mouse gets the
            // dither colour and a pressed one the plain face.
            fill = color_;
            fontColor = fontColor_;
            if (hotTrack_ && b.Hot)
                fill = b.Down ? clBtnFace : ditherColor_;
            else if (b.Down)
                fill = ditherButtons_ ? ditherColor_ : clBtnFace;
        }

        p.fillRect(r.Left, r.Top, r.Width(), r.Height(), ColorToQColor(fill));
        if (flat_) {
            p.setPen(QPen(ColorToQColor(border), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
        } else {
            const QColor topLeft = ColorToQColor(b.Down ? clBtnShadow : clBtnHighlight);
            const QColor bottomRight = ColorToQColor(b.Down ? clBtnHighlight : clBtnShadow);
            p.setPen(QPen(topLeft, 1));
            HLine(p, r.Left, r.Right - 1, r.Top);
            VLine(p, r.Left, r.Top, r.Bottom - 1);
            p.setPen(QPen(bottomRight, 1));
            HLine(p, r.Left, r.Right - 1, r.Bottom - 1);
            VLine(p, r.Right - 1, r.Top, r.Bottom - 1);
        }

        // Images and captions that cannot fit stay on their own button.
        p.save();
        // Leaves out the frame's one pixel on each side; restore below lifts the clip for the next
        // button.
        p.setClipRect(r.Left + 1, r.Top + 1, r.Width() - 2, r.Height() - 2);
        QFont f = font();
        if (!b.FontName.empty())
            f.setFamily(rtl::ToQString(b.FontName));
        p.setFont(f);
        const QFontMetrics fm(f);

        if (!images_.isEmpty() && b.ImageIndex != -1) {
            // A pressed button without a picture of its own keeps the normal one. An index outside
            // the list draws nothing.
            const int index = b.Down && b.DownImageIndex != -1 ? b.DownImageIndex : b.ImageIndex;
            if (index >= 0 && index < images_.size())
                p.drawPixmap(r.Left + 4, r.Top + 3 + grown / 2, images_[index]);
        }

        const QColor captionColor = ColorToQColor(b.FontColor != -1 ? b.FontColor : fontColor);
        const int textX = r.Left + 23;
        // A grown button centres its text.
        const int textY = grown > 0 ? r.Top + (buttonHeight - textHeight) / 2 : r.Top + textHeight / 2 - 2;
        p.setPen(captionColor);
        // drawText takes the baseline, so the ascent is added to the top of the text.
        p.drawText(QPoint(textX, textY + fm.ascent()), rtl::ToQString(b.Shown));
        p.restore();
    }
}

void TKelvSwitchbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
    update();
}

void TKelvSwitchbar::mouseMoveEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        const QPoint pos = event->position().toPoint();
        Layout();
        if (dragHandleVisible_ && Horizontal() && dragRect_.Contains(pos)) {
            setCursor(Qt::SizeAllCursor);
            return;
        }
        for (auto& b : list_.items_)
            b->Hot = false;
        // The old hint goes before OnMouseHover runs, so a hint set by the handler is the one that
        // stays.
        SetHint("");
        QToolTip::hideText();
        // The handler may delete the bar; self turns null then, and update is not called on it.
        QPointer<TKelvSwitchbar> self(this);
        if (PSwitchButton b = ButtonAt(pos)) {
            b->Hot = true;
            if (flat_)
                setCursor(Qt::PointingHandCursor);
            else
                unsetCursor();
            if (OnMouseHover)
                OnMouseHover(this, b);
        } else {
            unsetCursor();
        }
        if (self)
            update();
    });
}

void TKelvSwitchbar::mousePressEvent(QMouseEvent* event)
{
    rtl::Application.Guard([&] {
        QWidget::mousePressEvent(event);
        // Forgets the menu of an earlier press; contextMenuEvent shows the one that has been set
        // since.
        popupMenu_ = nullptr;
        Layout();
        PSwitchButton b = ButtonAt(event->position().toPoint());
        if (!b)
            return;
        const Qt::MouseButton button = event->button();
        const Qt::KeyboardModifiers shift = event->modifiers();
        // Taken before Press changes it: 0 for a button that goes down, 1 for one that was down
        // and is released. The right mouse button switches it too.
        const int direction = b->Down ? 1 : 0;
        if (direction == 0)
            Press(b);
        else
            ReleaseAll();
        QPointer<TKelvSwitchbar> self(this);
        // The handlers may remove the button or the bar: touch neither after.
        if (button == Qt::RightButton) {
            if (OnButtonRightClick)
                OnButtonRightClick(this, b);
        } else if (button == Qt::LeftButton) {
            if (OnButtonClick)
                OnButtonClick(this, b, direction, shift);
        }
        if (self)
            update();
    });
}

void TKelvSwitchbar::enterEvent(QEnterEvent* event)
{
    rtl::Application.Guard([&] {
        QWidget::enterEvent(event);
        if (OnMouseEnter)
            OnMouseEnter(this);
    });
}

void TKelvSwitchbar::leaveEvent(QEvent* event)
{
    rtl::Application.Guard([&] {
        QWidget::leaveEvent(event);
        for (auto& b : list_.items_)
            b->Hot = false;
        update();
        if (OnMouseLeave)
            OnMouseLeave(this);
    });
}

void TKelvSwitchbar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        ApplyAlign();
        Layout();
        update();
    }
}

void TKelvSwitchbar::contextMenuEvent(QContextMenuEvent* event)
{
    if (popupMenu_) {
        popupMenu_->popup(event->globalPos());
        event->accept();
    } else {
        // An ignored event goes on to the parent widget.
        event->ignore();
    }
}
