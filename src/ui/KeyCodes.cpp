/*
 * Turns Qt key events into virtual-key codes, modifier bytes and characters, and puts them to the
 * plug-ins. KeyStrokeOf builds on VirtualKeyOf and ShiftStateOf and then settles the character.
 * The two Offer functions copy such values into a packed record, pass it to CallConverse and read
 * the answer from its Handled byte. No state is kept here, so the caller carries the modifiers of
 * the previous key-down in lastShift.
 */
#include "ui/KeyCodes.h"

#include <QKeyEvent>

#include "core/ExtensionServices.h"

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (modifiers & Qt::AltModifier)
        s |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Digits, letters and F1 to F12 are consecutive in both numberings, so an offset converts them: F5
// is 112 + 4 = 116. The switch folds pairs together, so Shift+Tab (Backtab) differs from Tab just
// by its modifier.
uint16_t VirtualKeyOf(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return uint16_t('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return uint16_t('A' + (qtKey - Qt::Key_A));
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return uint16_t(VK_F1 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

TKeyStroke KeyStrokeOf(const QKeyEvent& event)
{
    TKeyStroke k;
    const int key = event.key();
    k.Key = VirtualKeyOf(key);
    k.Shift = ShiftStateOf(event.modifiers());
    k.RightAlt = key == Qt::Key_AltGr || (event.modifiers() & Qt::GroupSwitchModifier);
    // Ctrl with a letter types its control character, whatever the layout
    // and the platform put into the text.
    const bool ctrlOnly = (k.Shift & (ssCtrl | ssAlt)) == ssCtrl;
    // Ctrl+C gives 1 + 2 = 3. With Alt held as well, this step is skipped.
    if (ctrlOnly && key >= Qt::Key_A && key <= Qt::Key_Z) {
        k.Char = char32_t(1 + key - Qt::Key_A);
        return k;
    }
    // Fixed by the key, before the text is read, so Ctrl+Enter still types 13.
    switch (k.Key) {
    case VK_BACK: k.Char = 8; return k;
    case VK_TAB: k.Char = 9; return k;
    case VK_RETURN: k.Char = 13; return k;
    case VK_ESCAPE: k.Char = 27; return k;
    default: break;
    }
    const QString text = event.text();
    // The first code point is taken whole, even when it is a surrogate pair in the QString.
    // Control characters and 0x7F leave Char at 0.
    if (!text.isEmpty() && !(k.Shift & ssCtrl)) {
        const char32_t c = text.toUcs4().value(0);
        if (c >= 0x20 && c != 0x7F)
            k.Char = c;
    }
    return k;
}

// The table's order sets the order of the letters: 5 (Shift and Ctrl) gives "sc".
std::string ShiftLetters(TShiftState shift)
{
    static constexpr struct {
        TShiftState Bit;
        char Letter;
    } letters[] = {{ssShift, 's'}, {ssAlt, 'a'},    {ssCtrl, 'c'},  {ssLeft, 'l'},
                   {ssRight, 'r'}, {ssMiddle, 'm'}, {ssDouble, 'd'}};
    std::string r;
    for (const auto& l : letters)
        if (shift & l.Bit)
            r += l.Letter;
    return r;
}

// Handled starts at 0, so a key that no plug-in claims returns false.
bool OfferKeyDown(uint16_t key, int32_t window, int32_t control, TShiftState lastShift)
{
    TKeyDownRecord record{key, window, control, lastShift, 0};
    CallConverse(CONVERSE_KEYDOWN, &record);
    return record.Handled != 0;
}

bool OfferKeyPress(char32_t ch, int32_t window, int32_t control, TShiftState lastShift)
{
    // The record carries one byte: characters beyond Latin-1 go as "?".
    TKeyPressRecord record{uint8_t(ch < 0x100 ? ch : '?'), window, control, lastShift, 0};
    CallConverse(CONVERSE_KEYPRESS, &record);
    return record.Handled != 0;
}
