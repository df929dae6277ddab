/*
 * Translates colour values to text and back through one table, so a name written by ColorToIdent
 * reads back as the same value. Values outside the table travel as "$" and hexadecimal digits.
 * Both directions scan the table from the top and stop at the first match.
 */
#include "platform/ColorNames.h"

#include <array>
#include <cstdio>

#include "rtl/SysUtils.h"

namespace platform {

namespace {

struct TColorIdent {
    TColor Color;
    const char* Name;
};

// The size is spelled out, so a new row needs the count raised with it. Each name must start with
// a two-character prefix, since IdentToColor cuts off two characters to get the short form.
constexpr std::array<TColorIdent, 52> ColorIdents = {{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {clActiveBorder, "clActiveBorder"},
    {clActiveCaption, "clActiveCaption"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"},
    {clBtnFace, "clBtnFace"},
    {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"},
    {clBtnText, "clBtnText"},
    {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"},
    {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clInfoBk, "clInfoBk"},
    {clInfoText, "clInfoText"},
    {clMenu, "clMenu"},
    {clMenuBar, "clMenuBar"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuText, "clMenuText"},
    {clNone, "clNone"},
    {clScrollBar, "clScrollBar"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clWindowText, "clWindowText"},
}};

} // namespace

std::string ColorToIdent(TColor Color)
{
    for (const TColorIdent& c : ColorIdents)
        if (c.Color == Color)
            return c.Name;
    char text[16];
    // The cast prints a negative system colour as its bit pattern: index 25, which has no row,
    // gives "$80000019". With the "$" and the closing NUL that is 10 bytes, within the buffer.
    std::snprintf(text, sizeof text, "$%.8X", unsigned(Color));
    return text;
}

bool IdentToColor(std::string_view Text, TColor& Color)
{
    if (!Text.empty() && Text[0] == '$') {
        const std::string_view digits = Text.substr(1);
        // Eight digits fill 32 bits exactly, so the sum below cannot overflow; fewer are accepted,
        // and "$FF" equals clRed.
        if (digits.empty() || digits.size() > 8)
            return false;
        uint32_t value = 0;
        for (char ch : digits) {
            const int d = ch >= '0' && ch <= '9'   ? ch - '0'
                          : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                          : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                                   : -1;
            if (d < 0)
                return false;
            value = value * 16 + uint32_t(d);
        }
        // Color is written only once every digit has passed, so a failed call leaves it alone.
        // "$80000005" becomes negative here and equals clWindow.
        Color = TColor(value);
        return true;
    }
    for (const TColorIdent& c : ColorIdents) {
        const std::string_view name(c.Name);
        // Both "clRed" and "red" match the clRed row.
        if (rtl::SameText(Text, name) || rtl::SameText(Text, name.substr(2))) {
            Color = c.Color;
            return true;
        }
    }
    return false;
}

} // namespace platform
