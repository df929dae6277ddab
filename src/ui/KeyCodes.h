// Qt key events as the chat windows and plug-ins see them: a key-down with
// a virtual-key code and a modifier set, then a key-press with the
// character the key types. The plug-in records of both are here too.
#pragma once

#include <QString>
#include <Qt>

#include <cstdint>
#include <string>

class QKeyEvent;

// The modifier set as a byte.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// Virtual-key codes. Digits and letters are their upper-case ASCII codes.
constexpr uint16_t VK_BACK = 8;
constexpr uint16_t VK_TAB = 9;
constexpr uint16_t VK_RETURN = 13;
constexpr uint16_t VK_SHIFT = 16;
constexpr uint16_t VK_CONTROL = 17;
constexpr uint16_t VK_MENU = 18;
constexpr uint16_t VK_PAUSE = 19;
constexpr uint16_t VK_CAPITAL = 20;
constexpr uint16_t VK_ESCAPE = 27;
constexpr uint16_t VK_SPACE = 32;
constexpr uint16_t VK_PRIOR = 33;
constexpr uint16_t VK_NEXT = 34;
constexpr uint16_t VK_END = 35;
constexpr uint16_t VK_HOME = 36;
constexpr uint16_t VK_LEFT = 37;
constexpr uint16_t VK_UP = 38;
constexpr uint16_t VK_RIGHT = 39;
constexpr uint16_t VK_DOWN = 40;
constexpr uint16_t VK_INSERT = 45;
constexpr uint16_t VK_DELETE = 46;
constexpr uint16_t VK_F1 = 112;
constexpr uint16_t VK_F12 = 123;

// One key event, taken apart.
struct TKeyStroke {
    uint16_t Key = 0;      // virtual-key code; 0 for keys without one
    TShiftState Shift = 0; // Shift, Alt and Ctrl (keys carry no mouse buttons)
    bool RightAlt = false; // AltGr
    char32_t Char = 0;     // the character of the key-press; 0 when the key types none
};

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = {});
// The virtual-key code of a Qt key; 0 when it has none.
uint16_t VirtualKeyOf(int qtKey);
TKeyStroke KeyStrokeOf(const QKeyEvent& event);

// "s", "a", "c", "l", "r", "m", "d" in this order, one for each modifier
// held (the argument of the function-key script events).
std::string ShiftLetters(TShiftState shift);

// ---- plug-in key records ---------------------------------------------------

constexpr int32_t CONVERSE_KEYDOWN = 37003;
constexpr int32_t CONVERSE_KEYPRESS = 36999;

#pragma pack(push, 1)
struct TKeyDownRecord {
    uint16_t Key;
    int32_t Window;  // the id of the chat window
    int32_t Control; // the id of the input-line object; 0 until it has one
    uint8_t Shift;   // the modifiers of the previous key-down
    uint8_t Handled; // set non-zero by a plug-in that claims the key
};
struct TKeyPressRecord {
    uint8_t Char;
    int32_t Window;
    int32_t Control;
    uint8_t Shift;
    uint8_t Handled;
};
#pragma pack(pop)
static_assert(sizeof(TKeyDownRecord) == 12);
static_assert(sizeof(TKeyPressRecord) == 11);

// Offer a key to the plug-ins; true when one claimed it.
bool OfferKeyDown(uint16_t key, int32_t window, int32_t control, TShiftState lastShift);
bool OfferKeyPress(char32_t ch, int32_t window, int32_t control, TShiftState lastShift);
