// "Colour Settings": the 34 colours of the profile's [ColorSet], shown on a
// preview console, with six built-in schemes and the user's colour themes
// (".thm" files of the profiles folder) to choose from and to save to.
#pragma once

#include <QComboBox>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/FramOptGeneralSource.h"
#include "dialogs/Settings.h"
#include "ui/StyleColours.h"

class QListWidget;
class TGConsole;

// One row of the colour list: its text, the [ColorSet] key the page writes
// and the TColorSet field it edits.
struct TColourRow {
    const char* Text;
    const char* Key;
    int Field;
};
constexpr int ColourRowCount = 34;
extern const std::array<TColourRow, ColourRowCount> ColourRows;
// The names of the theme box's built-in entries, in the box's order.
extern const std::array<std::string_view, ColorSchemeCount> ThemeBoxSchemes;
// The built-in scheme named Name; nullptr when there is none.
const TColorSet* BuiltInSchemeNamed(std::string_view Name);

// The theme box: an editable drop-down that is filled again each time it
// drops down.
class TThemeComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

class TOpColours : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpColours(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    QListWidget* ListBox1 = nullptr;
    TGConsole* Viewer = nullptr;
    QFrame* Panel2 = nullptr; // the selected row's colour
    TThemeComboBox* RzComboBox1 = nullptr;
    QPushButton* Button1 = nullptr; // Select
    QPushButton* Button2 = nullptr; // Use Default
    QPushButton* Button3 = nullptr; // New
    QPushButton* Button4 = nullptr; // Save

    const TColorSet& Colours() const { return colours_; }
    TColor RowColour(int Row) const;
    // The colour the colour dialog starts at.
    TColor DialogColour() const { return dialogColour_; }
    // The colour the swatch shows.
    TColor SwatchColour() const { return swatchColour_; }
    TSettingList& Themes() { return themes_; }
    // The selected theme entry: the box's item when the text is that
    // item's, else -1 (a typed title).
    int ThemeIndex() const;
    // The list row a console line of Kind selects; -1 for none.
    static int RowOfLineType(int Kind);

    // The buttons' work after the colour dialog (Select) and for Use Default.
    void SetSelectedColour(TColor Colour);
    void UseDefaultClick();
    void NewClick();
    void SaveClick();
    // The theme box changed (an entry chosen or text typed).
    void ThemeChange();
    // A click on the preview at X, Y.
    void PreviewClick(int X, int Y);

private:
    void SetPreviewFont(const QString& Family);
    void FillThemes();
    void FillPreview();
    void ApplyColours();
    void ShowSelected();
    void ColourEdited();

    TColorSet colours_{};
    TColor dialogColour_ = platform::clBlack;
    TColor swatchColour_ = platform::clBtnFace;
    std::string ownNick_;
    TSettingList themes_;
};
