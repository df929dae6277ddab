/*
 * Keeps each entry's colour as item data and treats the last row as the one whose colour can
 * change. A pick by the user and SetSelectedColor both redefine that row through SetCustomColor,
 * but only the pick emits ColorChanged. last_ follows each settled choice, so cancelling the
 * colour dialog can restore the previous row.
 */
#include "dialogs/ColorComboBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

using namespace platform;

const std::array<TNamedColor, 16> StandardColors = {{
    {clBlack, "Black"}, {clMaroon, "Maroon"}, {clGreen, "Green"}, {clOlive, "Olive"},
    {clNavy, "Navy"}, {clPurple, "Purple"}, {clTeal, "Teal"}, {clGray, "Gray"},
    {clSilver, "Silver"}, {clRed, "Red"}, {clLime, "Lime"}, {clYellow, "Yellow"},
    {clBlue, "Blue"}, {clFuchsia, "Fuchsia"}, {clAqua, "Aqua"}, {clWhite, "White"},
}};

namespace {

QIcon Swatch(TColor Color, bool Filled)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    if (Filled)
        painter.setBrush(ColorToQColor(Color));
    // A one-pixel outline reaches one pixel beyond the given width and height, so 15 by 11 exactly
    // fills the 16 by 12 pixmap.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

} // namespace

bool ChooseColor(QWidget* Parent, TColor Start, TColor& Chosen)
{
    QColorDialog dialog(ColorToQColor(Start), Parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QColor c = dialog.selectedColor();
    Chosen = RGB(c.red(), c.green(), c.blue());
    return true;
}

TColorComboBox::TColorComboBox(QWidget* Parent, const char* Name, bool ShowNone)
    : QComboBox(Parent), showNone_(ShowNone)
{
    setObjectName(QString::fromLatin1(Name));
    if (ShowNone)
        addItem(Swatch(ColorBoxNone, false), QStringLiteral("None"), ColorBoxNone);
    for (const TNamedColor& c : StandardColors)
        addItem(Swatch(c.Color, true), QString::fromLatin1(c.Name), c.Color);
    // Has to stay the last item, because CustomIndex is count() - 1.
    addItem(Swatch(clBlack, false), QStringLiteral("Custom..."), clBlack);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(9);
    setCurrentIndex(0);
    // activated fires for the user's picks and not for setCurrentIndex, so SetSelectedColor stays
    // silent. It also fires when the current row is picked again, which lets the user reopen the
    // dialog on "Custom...".
    connect(this, &QComboBox::activated, this, &TColorComboBox::Chosen);
}

TColor TColorComboBox::SelectedColor() const
{
    const int i = currentIndex();
    if (i < 0)
        return showNone_ ? ColorBoxNone : clBlack;
    return TColor(itemData(i).toInt());
}

void TColorComboBox::SetSelectedColor(TColor Color)
{
    // The custom row is left out, so a listed colour selects its named entry even when the custom
    // colour is the same.
    for (int i = 0; i < CustomIndex(); ++i)
        if (TColor(itemData(i).toInt()) == Color) {
            setCurrentIndex(i);
            last_ = i;
            return;
        }
    SetCustomColor(Color);
    setCurrentIndex(CustomIndex());
    last_ = CustomIndex();
}

void TColorComboBox::SetCustomColor(TColor Color)
{
    custom_ = Color;
    hasCustom_ = true;
    setItemData(CustomIndex(), Color);
    setItemIcon(CustomIndex(), Swatch(Color, true));
}

void TColorComboBox::Chosen(int Index)
{
    if (Index == CustomIndex()) {
        TColor chosen = 0;
        const TColor start = hasCustom_ ? custom_ : TColor(itemData(last_).toInt());
        if (!ChooseColor(this, start == ColorBoxNone ? clBlack : start, chosen)) {
            // The box already shows the custom row when this runs, so cancelling has to move it
            // back; no signal is sent.
            setCurrentIndex(last_);
            return;
        }
        SetCustomColor(chosen);
    }
    last_ = Index;
    emit ColorChanged(SelectedColor());
}
