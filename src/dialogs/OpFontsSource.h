// "Font Settings": the default fonts of the chat windows and the
// application font. Each font is shown in its own face; the point size and
// the Windows character-set number travel with it, so a font text comes
// back as it was unless the user picks another font.
#pragma once

#include <cstdint>
#include <string>

#include "dialogs/FramOptGeneralSource.h"

class QFont;

// The script name of a Windows character-set number ("Unknown" for one
// not known).
std::string CharsetName(int Charset);

// One font of the page: its edit and button, and what the edit's font
// does not carry.
struct TFontField {
    QLineEdit* Edit = nullptr;
    QPushButton* Button = nullptr;
    std::string Name;
    int Size = 8;      // points (not shown by the edit's font)
    uint8_t Style = 0; // FontStyleBold | FontStyleItalic
    int Charset = 1;   // as stored, also outside 0..255
    bool App = false;  // the application font: name and script only
};

class TOpFonts : public TOptGeneral {
    Q_OBJECT
public:
    explicit TOpFonts(QWidget* Owner);
    void LoadFromProfile(TUserProfile& Profile) override;
    void SaveToProfile(TUserProfile& Profile) override;

    TFontField Edit14; // global
    TFontField Edit15; // channel
    TFontField Edit16; // status
    TFontField Edit17; // query and DCC chat
    TFontField Edit1;  // application

    // The font text of a field: name, size, style number, character set.
    static std::string FontText(const TFontField& Field);
    // Takes a font chosen in the font dialog.
    void TakeFont(TFontField& Field, const QFont& Font);

private:
    void Show(TFontField& Field);
    void ChooseFont(TFontField& Field);
};
