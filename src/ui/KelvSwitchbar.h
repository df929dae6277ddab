// The window switch bar: one button per session and chat window, sorted,
// painted flat or raised, with hot tracking, activity colours on the
// captions, captions cut with "..." and an optional drag handle.
#pragma once

#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Colors.h"
#include "rtl/Classes.h"

using platform::TColor;

// Left, top, right and bottom; right and bottom are not part of it.
struct TSwitchRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(QPoint p) const { return p.x() >= Left && p.x() < Right && p.y() >= Top && p.y() < Bottom; }
};

struct TSwitchButton {
    std::string Caption;
    void* Window = nullptr;   // the form or session the button stands for
    int ImageIndex = -1;      // image when up; -1 none
    int DownImageIndex = -1;  // image when pressed; -1 means ImageIndex
    bool Down = false;
    bool Hot = false;
    TSwitchRect ButtonRect;   // where the button is at the bar's size
    bool Truncated = false;   // the caption is cut to fit
    std::string Shown;        // the text the button shows
    std::string FitKey;       // what Shown was fitted to (caption, fonts, room)
    const void* Data = nullptr; // the caller's key
    std::string Group;        // the session's host name
    std::string Kind;         // "0" status, "2" channel, "3" query, "4" DCC chat, "5" DCC file
    TColor FontColor = -1;    // -1: the look's font colour
    std::string FontName;     // empty: the bar's font
    int Charset = -1;         // -1: the font's own (kept for callers; Qt fonts have none)
};
using PSwitchButton = TSwitchButton*;

// The buttons of a bar, which owns them.
class TSwitchButtons {
public:
    int Count() const { return int(items_.size()); }
    PSwitchButton operator[](int index) const { return items_[size_t(index)].get(); }
    PSwitchButton Items(int index) const { return items_[size_t(index)].get(); }

private:
    friend class TKelvSwitchbar;
    std::vector<std::unique_ptr<TSwitchButton>> items_;
};

class TFlatColors : public rtl::TPersistent {
    RTL_CLASS(TFlatColors, rtl::TPersistent)
public:
    TColor color = platform::clBlack;
    TColor BtnDown = platform::RGB(0xC3, 0xD3, 0xE3);
    TColor BtnHot = platform::RGB(0xE0, 0xDF, 0xDA);
    TColor BtnHotDown = platform::RGB(0xD6, 0xE0, 0xEB);
    TColor BtnNormal = platform::clBtnFace;
    TColor FontDown = platform::clBtnText;
    TColor FontHot = platform::clBtnText;
    TColor FontNormal = platform::clBtnText;
    TColor FontHotDown = platform::clBtnText;
    TColor BorderDown = platform::RGB(0x8D, 0xAB, 0xCA);
    TColor BorderHot = platform::clBtnShadow;
    TColor BorderNormal = platform::clBtnShadow;
    TColor BorderHotDown = platform::RGB(0x8D, 0xAB, 0xCA);
};

enum TDragHandleStyle { dhXP, dhSingle, dhDouble, dhFlatSingle, dhFlatDouble };
enum TTaskbarSortType { tbsNone, tbsName, tbsUsePrefix, tbsType };
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Each byte of the result: (255 - A) * byte1 div 256 + byte2 * A div 256.
TColor MixColors(TColor Color1, TColor Color2, uint8_t A);

class TKelvSwitchbar : public QWidget {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(TKelvSwitchbar* Sender)>;
    using TMouseHoverEvent = std::function<void(TKelvSwitchbar* Sender, PSwitchButton Button)>;
    // Direction 0: the button was pressed now; 1: it was the pressed one.
    using TDoBtnClick = std::function<void(TKelvSwitchbar* Sender, PSwitchButton Button, int Direction,
                                           Qt::KeyboardModifiers Shift)>;
    using TDoBtnRightClick = std::function<void(TKelvSwitchbar* Sender, PSwitchButton Button)>;

    explicit TKelvSwitchbar(QWidget* parent = nullptr);
    ~TKelvSwitchbar() override;

    PSwitchButton AddButton(void* Window, const void* Data, const std::string& Caption, int ImageIndex,
                            bool Down, const std::string& Group, const std::string& Kind);
    void RemoveButton(const void* Data);
    void SelectButton(const void* Data);
    void UnselectButton(const void* Data);
    void SetButtonState(const void* Data, TColor Color);
    PSwitchButton FindButton(const void* Data) const;
    void Sort();

    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    bool DitherButtons() const { return ditherButtons_; }
    void SetDitherButtons(bool value) { ditherButtons_ = value; }
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool value) { hotTrack_ = value; }
    bool StretchButtons() const { return stretchButtons_; }
    void SetStretchButtons(bool value);
    const QList<QPixmap>& Images() const { return images_; }
    void SetImages(QList<QPixmap> images);
    TFlatColors& FlatColors() { return flatColors_; }
    bool DragHandleVisible() const { return dragHandleVisible_; }
    void SetDragHandleVisible(bool value);
    TDragHandleStyle DragHandle() const { return dragHandle_; }
    void SetDragHandle(TDragHandleStyle value);
    const TSwitchButtons& List() const { return list_; }
    TTaskbarSortType SortType() const { return sortType_; }
    void SetSortType(TTaskbarSortType value)
    {
        sorted_ = sorted_ && value == sortType_;
        sortType_ = value;
    }
    TAlign Align() const { return align_; }
    void SetAlign(TAlign value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    // The colour of the bar's font (captions of the raised look).
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor value);
    std::string Hint() const;
    void SetHint(const std::string& hint);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // The drag handle's rectangle at the bar's size.
    TSwitchRect DragHandleRect() const { return dragRect_; }
    // The dither colour of pressed raised buttons.
    TColor DitherColor() const { return ditherColor_; }

    TMouseHoverEvent OnMouseHover;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TDoBtnClick OnButtonClick;
    TDoBtnRightClick OnButtonRightClick;

    QSize sizeHint() const override;
    // The height of a button on a top or bottom bar, which grows with the
    // bar's font (at least 21), and the bar's height around it.
    int ButtonHeight() const;
    int BarHeight() const { return ButtonHeight() + 4; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool Horizontal() const { return align_ == alTop || align_ == alBottom; }
    void ReleaseAll();
    void Press(PSwitchButton button);
    PSwitchButton ButtonAt(QPoint p) const;
    // The key buttons are sorted by.
    std::string SortKey(const TSwitchButton& b) const;
    void ApplyAlign();
    // Places the drag handle and every button at the bar's size: painting
    // and the mouse use the same places, whether or not a paint came
    // between a change and a click.
    void Layout();
    // The caption a button shows in its room, cut with "..." if need be.
    void FitCaption(TSwitchButton& b, const QString& fontKey);
    int DragHandleWidth() const;

    TSwitchButtons list_;
    // Data -> its button.
    std::unordered_map<const void*, PSwitchButton> byData_;
    // The buttons the bar has pressed (one, normally): releasing them all
    // visits no other.
    std::vector<PSwitchButton> pressed_;
    // The buttons are in the order Sort gives: a new one goes to its place.
    bool sorted_ = false;
    bool flat_ = false;
    bool ditherButtons_ = false;
    bool hotTrack_ = false;
    bool stretchButtons_ = false;
    QList<QPixmap> images_;
    TFlatColors flatColors_;
    bool dragHandleVisible_ = true;
    TDragHandleStyle dragHandle_ = dhXP;
    TTaskbarSortType sortType_ = tbsUsePrefix;
    TAlign align_ = alBottom;
    TColor color_ = platform::clBtnFace;
    TColor fontColor_ = platform::clWindowText;
    TColor ditherColor_;
    TSwitchRect dragRect_;
    QPointer<QMenu> popupMenu_;
};
