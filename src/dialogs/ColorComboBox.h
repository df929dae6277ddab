// TColorComboBox: a drop-down of the sixteen standard colours, each shown
// with its swatch and name, and a "Custom..." entry that opens the colour
// dialog; optionally a "None" entry first (the colour -1). A colour given
// that is none of the listed ones becomes the custom entry's colour, is
// selected, and is read back unchanged.
#pragma once

#include <QComboBox>

#include <array>

#include "platform/Colors.h"

using platform::TColor;

// The colour of a box's "None" entry.
constexpr TColor ColorBoxNone = -1;

struct TNamedColor {
    TColor Color;
    const char* Name;
};
// The sixteen standard colours in the order the boxes list them.
extern const std::array<TNamedColor, 16> StandardColors;

// A colour through the colour dialog (opened fully), starting at Start;
// false when the user cancels.
bool ChooseColor(QWidget* Parent, TColor Start, TColor& Chosen);

class TColorComboBox : public QComboBox {
    Q_OBJECT
public:
    TColorComboBox(QWidget* Parent, const char* Name, bool ShowNone = false);

    // The selected entry's colour (the custom colour for the custom entry,
    // ColorBoxNone for "None").
    TColor SelectedColor() const;
    // Selects Color's entry; a colour that is not listed becomes the
    // custom colour.
    void SetSelectedColor(TColor Color);
    TColor CustomColor() const { return custom_; }
    int CustomIndex() const { return count() - 1; }
    bool ShowsNone() const { return showNone_; }

signals:
    // The user chose another entry or a custom colour.
    void ColorChanged(TColor Color);

private:
    void Chosen(int Index);
    void SetCustomColor(TColor Color);

    bool showNone_;
    TColor custom_ = platform::clBlack;
    bool hasCustom_ = false;
    int last_ = 0; // the entry selected before the custom one was chosen
};
