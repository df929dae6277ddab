/*
 * Lets the user pick a colour from a square, a shade bar, stored cells or typed numbers. Square,
 * cells and numbers go to SetColor, which repaints the bar for that colour and finds the row that
 * matches it; SetValueMarker then marks the row and reads the colour back from the bar's pixels
 * into the panel and the number fields. A drag on the bar enters at SetValueMarker and leaves the
 * bar's colours alone. The result is therefore the colour of the marked row, held by panel1_,
 * which double clicks and custom cells read.
 */
#include "ui/MColorSelectorForm.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <algorithm>

#include "rtl/Application.h"
#include "rtl/SysUtils.h"
#include "rtl/Text.h"
#include "ui/MColorSelector.h"
#include "ui/UtilsColor.h"

using namespace platform;

namespace {

constexpr int ImageSize = 175;   // the square, Image1's width
constexpr int Image1Height = 176;
constexpr int BarWidth = 17;     // Image2
constexpr int BarHeight = 244;
constexpr int BarStripe = 8;     // the colours, from the left
constexpr int MarkerLeft = 9;    // the marker's strip
// Lies past the bar's last column, 16, so the marker reaches the edge; the painter clips the rest.
constexpr int MarkerRight = 18;

TColor FromQRgb(QRgb c)
{
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// The colour of hue H, saturation S and value V.
QRgb HsvPixel(double h, double s, double v)
{
    double r, g, b;
    HSVToRGB(h, s, v, r, g, b);
    const TColor c = MakeColor(r * 255, g * 255, b * 255);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The sunken frame takes 2 pixels on each side, which is why callers make the panel 4 larger than
// its image and place the image at (2, 2).
QFrame* LoweredPanel(QWidget* parent, const char* name, QRect geometry)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace

// ---- TColorImage ------------------------------------------------------------

TColorImage::TColorImage(QWidget* parent) : QWidget(parent)
{
    // Qt then skips erasing the background, so paintEvent has to fill the whole widget itself,
    // including what the picture doesn't cover.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Clamping lets a drag that leaves the image go on picking along its edge: in a picture 175 wide,
// the point (200, -5) reads the pixel (174, 0).
TColor TColorImage::PixelAt(QPoint p) const
{
    if (Picture.isNull())
        return clWhite;
    const int x = std::clamp(p.x(), 0, Picture.width() - 1);
    const int y = std::clamp(p.y(), 0, Picture.height() - 1);
    return FromQRgb(Picture.pixel(x, y));
}

void TColorImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!Picture.isNull())
        p.drawImage(0, 0, Picture);
}

void TColorImage::mousePressEvent(QMouseEvent* event)
{
    if (OnMouseDown)
        rtl::Application.Guard([&] { OnMouseDown(event->button(), event->position().toPoint()); });
}

void TColorImage::mouseMoveEvent(QMouseEvent* event)
{
    if (OnMouseMove)
        rtl::Application.Guard([&] { OnMouseMove(event->position().toPoint()); });
}

void TColorImage::mouseReleaseEvent(QMouseEvent* event)
{
    if (OnMouseUp)
        rtl::Application.Guard([&] { OnMouseUp(event->button(), event->position().toPoint()); });
}

void TColorImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press picks as the first one did.
    mousePressEvent(event);
    // Comes after the pick, so the handler finds the colour under the pointer already in the
    // panel.
    if (event->button() == Qt::LeftButton && OnDblClick)
        rtl::Application.Guard([&] { OnDblClick(); });
}

void TColorImage::contextMenuEvent(QContextMenuEvent* event)
{
    if (PopupMenu)
        PopupMenu->popup(event->globalPos());
}

// ---- TMColorSelectorFrm -----------------------------------------------------

TMColorSelectorFrm::TMColorSelectorFrm(TMColorSelector* selector, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), selector_(selector)
{
    setWindowTitle(QStringLiteral("16 Million Color Selector"));
    setFixedSize(356, 255);

    // The custom colours, six to a row, on the left.
    for (int i = 0; i < 60; ++i) {
        auto* cell = new TColorPanel(this);
        cell->setObjectName(QStringLiteral("CColor%1").arg(i + 1));
        // Cells are 17 pixels wide at a pitch of 24: cell 7 is column 1 of row 1 and sits at (32,
        // 32).
        cell->setGeometry(8 + 24 * (i % 6), 8 + 24 * (i / 6), 17, 17);
        cell->OnClick = [this](TColorPanel* c) { CColor1Click(c); };
        cell->OnDblClick = [this](TColorPanel*) { DblClickColor(); };
        cells_[size_t(i)] = cell;
    }

    QFrame* panel2 = LoweredPanel(this, "Panel2", QRect(152, 4, ImageSize + 4, Image1Height + 4));
    image1_ = new TColorImage(panel2);
    image1_->setObjectName(QStringLiteral("Image1"));
    image1_->setGeometry(2, 2, ImageSize, Image1Height);
    image1_->OnMouseDown = [this](Qt::MouseButton b, QPoint p) { Image1MouseDown(b, p); };
    image1_->OnMouseMove = [this](QPoint p) { Image1MouseMove(p); };
    image1_->OnMouseUp = [this](Qt::MouseButton b, QPoint) { Image1MouseUp(b); };
    image1_->OnDblClick = [this] { DblClickColor(); };

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    auto* group = new QActionGroup(popupMenu1_);
    hsi1_ = popupMenu1_->addAction(QStringLiteral("HSI"));
    hsi1_->setObjectName(QStringLiteral("HSI1"));
    maxwellTriangle1_ = popupMenu1_->addAction(QStringLiteral("Maxwell Triangle"));
    maxwellTriangle1_->setObjectName(QStringLiteral("MaxwellTriangle1"));
    // The group makes the two actions exclusive, so checking one unchecks the other.
    for (QAction* a : {hsi1_, maxwellTriangle1_}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    connect(popupMenu1_, &QMenu::aboutToShow, this, [this] { PopupMenu1Popup(); });
    connect(hsi1_, &QAction::triggered, this, [this] { rtl::Application.Guard([&] { HSI1Click(); }); });
    connect(maxwellTriangle1_, &QAction::triggered, this,
            [this] { rtl::Application.Guard([&] { MaxwellTriangle1Click(); }); });
    image1_->PopupMenu = popupMenu1_;

    QFrame* panel3 = LoweredPanel(this, "Panel3", QRect(335, 4, BarWidth + 4, BarHeight + 4));
    image2_ = new TColorImage(panel3);
    image2_->setObjectName(QStringLiteral("Image2"));
    image2_->setGeometry(2, 2, BarWidth, BarHeight);
    image2_->OnMouseDown = [this](Qt::MouseButton b, QPoint p) { Image2MouseDown(b, p); };
    image2_->OnMouseMove = [this](QPoint p) { Image2MouseMove(p); };
    image2_->OnMouseUp = [this](Qt::MouseButton b, QPoint) { Image2MouseUp(b); };
    image2_->OnDblClick = [this] { DblClickColor(); };

    panel1_ = new TColorPanel(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel1_->setGeometry(152, 188, 52, 36);
    panel1_->OnDblClick = [this](TColorPanel*) { DblClickColor(); };

    const char* labels[] = {"Red:", "Green:", "Blue:"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        label->setObjectName(QStringLiteral("Label%1").arg(i + 2));
        label->setGeometry(210 + 42 * i, 188, 42, 15);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edit->setGeometry(210 + 42 * i, 203, 37, 21);
        // Three digits still allow up to 999, and the validator accepts an empty text; Edit1Change
        // brings both into 0 to 255.
        edit->setMaxLength(3);
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->installEventFilter(this);
        // The signal counts only after a key press has armed the field in Edit1KeyPress; other
        // changes of the text leave the colour alone.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] {
            if (editAttached_[size_t(EditIndex(edit))])
                rtl::Application.Guard([&] { Edit1Change(edit); });
        });
        edits_[size_t(i)] = edit;
    }

    label1_ = new QLabel(QStringLiteral("Click customer color on left to set, or Cancel to cancel."), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    // Spans the panel and the three number fields with their labels, up to x = 331. The filled
    // background hides what lies beneath while a cell is being chosen.
    label1_->setGeometry(152, 188, 179, 36);
    label1_->setWordWrap(true);
    label1_->setAutoFillBackground(true);
    label1_->hide();

    button1_ = new QPushButton(QStringLiteral("Set Custom Color"), this);
    button1_->setObjectName(QStringLiteral("Button1"));
    button1_->setGeometry(152, 228, 179, 24);
    connect(button1_, &QPushButton::clicked, this, [this] { rtl::Application.Guard([&] { Button1Click(); }); });

    // Has to come last: setting the first colour writes to the bar, the panel and the number
    // fields created above.
    FormCreate();
}

void TMColorSelectorFrm::FormCreate()
{
    image1Drag_ = false;
    image2Drag_ = false;
    DrawSquare();
    // The bar's image must exist before SetColor, which takes its row count from it and writes
    // only the colour stripe. The white fill covers the column between the stripe and the marker
    // strip.
    image2_->Picture = QImage(BarWidth, BarHeight, QImage::Format_RGB32);
    image2_->Picture.fill(Qt::white);
    SetColor(clWhite);
}

void TMColorSelectorFrm::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window; the picker keeps it.
    event->accept();
}

int TMColorSelectorFrm::EditIndex(QLineEdit* edit) const
{
    for (int i = 0; i < 3; ++i)
        if (edits_[size_t(i)] == edit)
            return i;
    return 0;
}

TColor TMColorSelectorFrm::ChosenColor() const
{
    return panel1_->Color();
}

// Replaces the square's picture and nothing else: the chosen colour and the bar stay as they are.
// A type other than stMaxwell gets the HSI square.
void TMColorSelectorFrm::DrawSquare()
{
    image1_->Picture = SquareType == stMaxwell ? MakeMaxwellTriangle(image1_->width())
                                               : MakeHSISquare(image1_->width());
    image1_->update();
}

// Draws the bar for Color and marks the row that shows it. For most colours the upper half runs
// from no saturation to full at a fixed level, and the lower half from full value down to black.
// White gets one ramp over the whole height.
void TMColorSelectorFrm::SetColor(TColor Color)
{
    double r, g, b;
    SplitRGB(Color, r, g, b);
    double h, s, v;
    RGBToHSV(r / 255, g / 255, b / 255, h, s, v);
    const bool white = r == 255 && g == 255 && b == 255;
    const bool grey = !white && r == g && g == b;
    // A grey keeps its own level (RGBToHSV gives 0 for every grey).
    const double level = grey ? r / 255 : v;

    QImage& bar = image2_->Picture;
    const int height = bar.height();
    // With 244 rows, mid is 122: the upper half is rows 0 to 121, the lower half rows 122 to 243.
    const int mid = height / 2;
    // Values rising from 0 in the bottom row to 1 in row Top.
    const auto rising = [height](int y, int top) { return double(height - 1 - y) / (height - 1 - top); };
    for (int y = 0; y < height; ++y) {
        QRgb pixel;
        if (white) {
            // Row 0 has value 1 and row 243 value 0, so every level of the ramp can be reached
            // from white.
            pixel = HsvPixel(h, s, rising(y, 0));
        } else if (y >= mid) {
            pixel = HsvPixel(h, s, rising(y, mid));
        } else {
            // Row 0 gets saturation 0 and row 121 the full s, so the upper half ends in the colour
            // itself. The test avoids dividing by zero on a very low bar.
            const double sat = mid > 1 ? s * y / (mid - 1) : s;
            pixel = HsvPixel(h, sat, level);
            // Black has level 0 and would blacken the whole upper half, so it is drawn white
            // there. The mask ignores the alpha bits that qRgb sets.
            if ((pixel & 0xFFFFFF) == 0)
                pixel = qRgb(255, 255, 255);
        }
        for (int x = 0; x < BarStripe && x < bar.width(); ++x)
            bar.setPixel(x, y, pixel);
    }

    // The marker has to land on a row that shows Color, since SetValueMarker takes the chosen
    // colour from that row.
    int marker = 0;
    if (white) {
        marker = 0;
    } else if (grey) {
        // The upper half shows the grey itself; black sits at the bottom.
        marker = r == 0 ? height - 1 : mid - 1;
    } else if (v >= 1) {
        // At full value the last row of the upper half holds the colour exactly.
        marker = mid - 1;
    } else {
        marker = mid;
        // Takes the lowest row brighter than v. For red 100, v is 0.392: row 196 gives 47/121 =
        // 0.388 and row 195 gives 48/121 = 0.397, so the marker goes to 195. Row mid has value 1,
        // above any v that gets here, so a row is always found.
        for (int y = height - 1; y >= mid; --y)
            if (rising(y, mid) > v) {
                marker = y;
                break;
            }
    }
    SetValueMarker(marker);
}

// Marks row Y and makes its colour the chosen one. Both SetColor and the mouse on the bar end
// here, which keeps the panel, the numbers and the caption in step.
void TMColorSelectorFrm::SetValueMarker(int Y)
{
    QImage& bar = image2_->Picture;
    if (bar.isNull())
        return;
    Y = std::clamp(Y, 0, bar.height() - 1);
    marker_ = Y;
    {
        QPainter p(&bar);
        // Wipes the old marker without touching the colour stripe in columns 0 to 7. The inner
        // scope ends the painter before the pixels are read.
        p.fillRect(QRect(MarkerLeft, 0, MarkerRight - MarkerLeft + 1, bar.height()), Qt::white);
        p.setPen(QPen(Qt::black, 1));
        p.drawLine(MarkerLeft, Y, MarkerRight, Y);
    }
    image2_->update();

    // Column 1 lies inside the colour stripe, clear of the marker line.
    const TColor c = FromQRgb(bar.pixel(1, Y));
    panel1_->SetColor(c);
    const int values[] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    for (int i = 0; i < 3; ++i) {
        // Without the block, a field armed by a key press would answer this text with Edit1Change
        // and so with another SetColor.
        const QSignalBlocker block(edits_[size_t(i)]);
        edits_[size_t(i)]->setText(QString::number(values[i]));
    }
    ShowHexCaption();
}

std::string TMColorSelectorFrm::ColorToHexText(TColor Color)
{
    const TColor c = ColorToRGB(Color);
    // Two lower-case digits for each part, red first: red 255, green 128, blue 0 gives ff8000.
    return rtl::Format("%.2x%.2x%.2x", {GetRValue(c), GetGValue(c), GetBValue(c)});
}

// The caption appears only while a double click has a handler to go to. Reads the panel's colour,
// so the panel must be set first.
void TMColorSelectorFrm::ShowHexCaption()
{
    if (!selector_ || !selector_->OnDblClickColor())
        return;
    const TColor c = ColorToRGB(panel1_->Color());
    // Dark colours get a light caption.
    const int luma = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) / 1000;
    panel1_->SetFontColor(luma < 128 ? clWhite : clBlack);
    panel1_->SetCaption(ColorToHexText(c));
}

void TMColorSelectorFrm::Image1MouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    image1Drag_ = true;
    SetColor(image1_->PixelAt(pos));
}

// The flag is set by the left button alone, so a move with another button held picks nothing.
void TMColorSelectorFrm::Image1MouseMove(QPoint pos)
{
    if (image1Drag_)
        SetColor(image1_->PixelAt(pos));
}

void TMColorSelectorFrm::Image1MouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        image1Drag_ = false;
}

// Stops one row above the bottom: of 244 rows the mouse reaches 0 to 242, while SetColor puts the
// marker on row 243 for black.
void TMColorSelectorFrm::SetMarkerFromMouse(int y)
{
    SetValueMarker(std::clamp(y, 0, image2_->height() - 2));
}

void TMColorSelectorFrm::Image2MouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    image2Drag_ = true;
    SetMarkerFromMouse(pos.y());
}

void TMColorSelectorFrm::Image2MouseMove(QPoint pos)
{
    if (image2Drag_)
        SetMarkerFromMouse(pos.y());
}

void TMColorSelectorFrm::Image2MouseUp(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        image2Drag_ = false;
}

// Needs both the selector and a handler; otherwise a double click just picks.
void TMColorSelectorFrm::DblClickColor()
{
    if (selector_ && selector_->OnDblClickColor())
        selector_->OnDblClickColor()(selector_, ColorToHexText(panel1_->Color()));
}

// Sees the keys of the number fields before they do; a true result keeps the key from the field.
bool TMColorSelectorFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        for (QLineEdit* edit : edits_)
            if (watched == edit)
                return Edit1KeyPress(edit, static_cast<QKeyEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool TMColorSelectorFrm::Edit1KeyPress(QLineEdit* edit, QKeyEvent* event)
{
    const QString text = event->text();
    if (event->key() == Qt::Key_Backspace || (text.size() == 1 && text[0] >= '0' && text[0] <= '9')) {
        // Arms the field for the text change this key is about to cause; returning false lets the
        // field carry it out.
        editAttached_[size_t(EditIndex(edit))] = true;
        return false;
    }
    // Keys that type nothing (arrows, Home, End, Delete, Tab) go through.
    if (text.isEmpty() || event->key() == Qt::Key_Delete || event->key() == Qt::Key_Tab
        || event->key() == Qt::Key_Backtab || event->key() == Qt::Key_Return
        || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape)
        return false;
    event->accept();
    return true; // any other character is dropped
}

void TMColorSelectorFrm::Edit1Change(QLineEdit* edit)
{
    // Disarmed first, so one key press leads to one colour update.
    editAttached_[size_t(EditIndex(edit))] = false;
    {
        // Correcting the text would raise textChanged again. An emptied field becomes 0 and 300
        // becomes 255.
        const QSignalBlocker block(edit);
        if (edit->text().isEmpty())
            edit->setText(QStringLiteral("0"));
        else if (rtl::StrToIntDef(rtl::FromQString(edit->text()), 0) >= 256)
            edit->setText(QStringLiteral("255"));
    }
    const auto value = [](QLineEdit* e) { return rtl::StrToIntDef(rtl::FromQString(e->text()), 0); };
    // SetColor rewrites all three fields from the marked row, so a number may come back slightly
    // different from the one typed.
    SetColor(RGB(value(edits_[0]), value(edits_[1]), value(edits_[2])));
}

// SquareType can also be set through the selector, which doesn't touch the actions, so the check
// marks are renewed each time the menu opens.
void TMColorSelectorFrm::PopupMenu1Popup()
{
    hsi1_->setChecked(SquareType == stHSI);
    maxwellTriangle1_->setChecked(SquareType == stMaxwell);
}

void TMColorSelectorFrm::HSI1Click()
{
    SquareType = stHSI;
    DrawSquare();
}

void TMColorSelectorFrm::MaxwellTriangle1Click()
{
    SquareType = stMaxwell;
    DrawSquare();
}

// Works as a switch: the first click waits for a cell, a second one cancels and stores nothing.
void TMColorSelectorFrm::Button1Click()
{
    if (customMode_) {
        EndCustomColorMode();
        return;
    }
    customMode_ = true;
    panel1_->hide();
    label1_->show();
    // Raised above the number fields, which are covered rather than hidden.
    label1_->raise();
    button1_->setText(QStringLiteral("Cancel"));
}

void TMColorSelectorFrm::EndCustomColorMode()
{
    customMode_ = false;
    label1_->hide();
    panel1_->show();
    button1_->setText(QStringLiteral("Set Custom Color"));
}

void TMColorSelectorFrm::StoreCustomColor(TColorPanel* Cell)
{
    Cell->SetColor(panel1_->Color());
}

void TMColorSelectorFrm::CColor1Click(TColorPanel* cell)
{
    // While a cell is awaited, the click writes the chosen colour into it and ends the wait; the
    // chosen colour itself doesn't change.
    if (customMode_) {
        StoreCustomColor(cell);
        EndCustomColorMode();
        return;
    }
    // An empty cell, still in the button face colour, gives white.
    SetColor(cell->Color() == clBtnFace ? clWhite : cell->Color());
}
