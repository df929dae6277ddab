/*
 * Turns message text into widths for one font, as a width per character or as the sum over a text.
 * SetFont builds the styled fonts and empties the caches, so it has to run before anything is
 * measured; both constructors end in it. Text then takes one of three paths: pure ASCII reads a
 * width table, text whose characters can be measured alone sums cached widths, and the rest is
 * laid out by Qt and its caret steps are used. Characters and TextWidth choose between these paths
 * by the same tests, so wrapping and whole-text widths agree.
 */
#include "ui/ConsoleMetrics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "rtl/Text.h"

// Control codes become the visible symbols of Unicode's Control Pictures block: 0x03 gives U+2403,
// and 0x7F, which lies outside the run of 32, gives U+2421.
char32_t DisplayChar(char32_t cp)
{
    if (cp < 0x20)
        return 0x2400 + cp;
    if (cp == 0x7F)
        return 0x2421;
    return cp;
}

// Each control character is replaced by exactly one UTF-16 unit, so positions in the string do not
// shift.
QString MessageTextToQString(std::string_view text, bool utf8)
{
    QString q = utf8 ? rtl::ToQString(text) : rtl::ToQString(rtl::Cp1252ToUtf8(text));
    for (QChar& c : q)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QChar(char16_t(DisplayChar(c.unicode())));
    return q;
}

namespace {

bool AllAscii(std::string_view text)
{
    return rtl::AsciiPrefixLength(text) == text.size();
}

uint32_t Utf8Length(char32_t cp)
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

// The code point at K of Text and how many units it takes.
char32_t CodePointAt(const QString& text, qsizetype k, qsizetype& units)
{
    units = 1;
    // A surrogate without its partner falls through and is returned as it stands with one unit, so
    // loops stepping by units still advance and stay inside the text.
    if (text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(text[k], text[k + 1]);
    }
    return text[k].unicode();
}

} // namespace

// True when the widths of single characters may simply be added up. Latin, Common and Inherited
// characters pass without asking the font; a character of another script passes only if the
// primary font has it, and the first that fails sends the whole text to layout.
bool TConsoleMetrics::MeasuresByCharacter(const QString& text)
{
    for (qsizetype k = 0; k < text.size(); ++k) {
        if (text[k].unicode() < 0x250)
            continue;
        qsizetype units;
        const char32_t cp = CodePointAt(text, k, units);
        // The loop's own increment adds the last unit, so a surrogate pair advances by two in
        // total.
        k += units - 1;
        const QChar::Script script = QChar::script(cp);
        if (script == QChar::Script_Latin || script == QChar::Script_Common || script == QChar::Script_Inherited)
            continue;
        auto it = inFont_.find(cp);
        if (it == inFont_.end())
            it = inFont_.emplace(cp, primary_.supportsCharacter(cp)).first;
        if (!it->second)
            return false;
    }
    return true;
}

TConsoleMetrics::TConsoleMetrics() : TConsoleMetrics(QGuiApplication::font()) {}

TConsoleMetrics::TConsoleMetrics(const QFont& font)
{
    SetFont(font);
}

void TConsoleMetrics::SetFont(const QFont& font)
{
    font_ = font;
    QFont base = font;
    // With kerning and shaping off, a character's advance does not depend on its neighbours, which
    // adding single widths relies on.
    base.setKerning(false);
    base.setStyleStrategy(QFont::StyleStrategy(base.styleStrategy() | QFont::PreferNoShaping));
    for (int s = 0; s < 8; ++s) {
        QFont f = base;
        f.setBold((s & fsBold) != 0);
        f.setItalic((s & fsItalic) != 0);
        f.setUnderline((s & fsUnderline) != 0);
        styled_[size_t(s)] = f;
    }
    for (int s = 0; s < 4; ++s) {
        Variant& v = variants_[size_t(s)];
        v.Metrics.emplace(styled_[size_t(s)]);
        // NaN marks a width not yet measured; 0 could not, since a character may really be that
        // wide.
        v.Latin.fill(std::numeric_limits<float>::quiet_NaN());
        v.Other.clear();
    }
    // The answers held here belong to the previous font.
    inFont_.clear();
    primary_ = QRawFont::fromFont(styled_[0]);
    const QFontMetrics fm(styled_[0]);
    rowHeight_ = std::max(1, fm.height());
    ascent_ = float(fm.ascent());
    widest_ = -1;
    // When the counter wraps, 0 is skipped, so a holder that starts at 0, like the console's
    // stampFont_, differs from every real serial.
    if (++fontSerial_ == 0)
        fontSerial_ = 1;
}

float TConsoleMetrics::Measure(Variant& v, char32_t cp)
{
    const char32_t one[1] = {DisplayChar(cp)};
    return float(v.Metrics->horizontalAdvance(QString::fromUcs4(one, 1)));
}

inline float TConsoleMetrics::LatinWidth(Variant& v, unsigned char c)
{
    const float w = v.Latin[c];
    return std::isnan(w) ? MeasureLatin(v, c) : w;
}

float TConsoleMetrics::MeasureLatin(Variant& v, unsigned char c)
{
    return v.Latin[c] = Measure(v, c);
}

// The table is indexed by code point, not by source byte: Windows-1252 byte 0x80 arrives as U+20AC
// and so goes to the map.
float TConsoleMetrics::CharWidth(char32_t cp, TFontStyles style)
{
    Variant& v = VariantFor(style);
    if (cp < 256)
        return LatinWidth(v, static_cast<unsigned char>(cp));
    const auto it = v.Other.find(cp);
    if (it != v.Other.end())
        return it->second;
    const float w = Measure(v, cp);
    v.Other.emplace(cp, w);
    return w;
}

// Appends one entry per code point and leaves what out already holds. The byte count follows the
// source encoding: é counts 2 in UTF-8 and 1 in single-byte text.
void TConsoleMetrics::Characters(std::string_view text, bool utf8, TFontStyles style,
                                 std::vector<TCharMetric>& out)
{
    if (AllAscii(text)) {
        // The style's table looked up once for the whole run.
        Variant& v = VariantFor(style);
        out.reserve(out.size() + text.size());
        for (char c : text)
            out.push_back({1, LatinWidth(v, static_cast<unsigned char>(c))});
        return;
    }
    const QString q = MessageTextToQString(text, utf8);
    if (!MeasuresByCharacter(q)) {
        LaidOutCharacters(q, utf8, style, out);
        return;
    }
    for (qsizetype k = 0; k < q.size();) {
        qsizetype units;
        const char32_t cp = CodePointAt(q, k, units);
        out.push_back({utf8 ? Utf8Length(cp) : 1u, CharWidth(cp, style)});
        k += units;
    }
}

bool TConsoleMetrics::MeasuresAlone(std::string_view text, bool utf8)
{
    return AllAscii(text) || MeasuresByCharacter(MessageTextToQString(text, utf8));
}

void TConsoleMetrics::LaidOutCharacters(const QString& text, bool utf8, TFontStyles style,
                                        std::vector<TCharMetric>& out)
{
    // Laid out as the painter lays the run out, with the fonts that draw
    // each of its pieces; a character's width is the step of the caret
    // over it.
    QTextLayout layout(text, styled_[style & (fsBold | fsItalic)]);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e7); // one line: no run is this wide
    layout.endLayout();
    // Entries before this index came from the caller and must not be rescaled below.
    const size_t first = out.size();
    float sum = 0;
    double x = line.cursorToX(0);
    for (qsizetype k = 0; k < text.size();) {
        qsizetype units;
        const char32_t cp = CodePointAt(text, k, units);
        k += units;
        const double next = line.cursorToX(int(k));
        // In right-to-left text the caret moves left, so the step is negative; its size is the
        // width.
        const float w = float(std::abs(next - x));
        x = next;
        out.push_back({utf8 ? Utf8Length(cp) : 1u, w});
        sum += w;
    }
    // Right-to-left pieces step the caret back and forth: the widths are
    // shared out so that they add up to the drawn width.
    const float drawn = float(line.naturalTextWidth());
    // With steps adding up to 50 and a drawn width of 40, each width is multiplied by 0.8. The
    // test for a positive sum prevents a division by zero.
    if (sum > 0 && std::abs(sum - drawn) > 0.01f)
        for (size_t c = first; c < out.size(); ++c)
            out[c].Width *= drawn / sum;
}

float TConsoleMetrics::TextWidth(std::string_view text, bool utf8, TFontStyles style)
{
    if (!AllAscii(text))
        return TextWidth(MessageTextToQString(text, utf8), style);
    return AsciiTextWidth(text, style);
}

float TConsoleMetrics::MeasuredAsciiWidth(std::string_view text, TFontStyles style)
{
    // The same sum, in the same order, once each character is measured.
    Variant& v = VariantFor(style);
    float w = 0;
    for (char c : text)
        w += LatinWidth(v, static_cast<unsigned char>(c));
    return w;
}

float TConsoleMetrics::TextWidth(const QString& text, TFontStyles style)
{
    float w = 0;
    if (!MeasuresByCharacter(text)) {
        // The same widths, summed in the same order, as Characters gives.
        std::vector<TCharMetric>& chars = laidOut_;
        // LaidOutCharacters appends, so the reused buffer must be emptied first or the previous
        // text's widths would be added in.
        chars.clear();
        // The UTF-8 flag affects only the byte counts, which are not read here.
        LaidOutCharacters(text, true, style, chars);
        for (const TCharMetric& c : chars)
            w += c.Width;
        return w;
    }
    for (qsizetype k = 0; k < text.size();) {
        qsizetype units;
        w += CharWidth(CodePointAt(text, k, units), style);
        k += units;
    }
    return w;
}

// A negative widest_ means not measured since the last SetFont. The result is for the plain style
// and covers bytes 1 to 255 read as Windows-1252.
float TConsoleMetrics::WidestByteCharWidth()
{
    if (widest_ < 0) {
        // Measured once a font: every console of that font shares it.
        static std::unordered_map<QString, float> byFont;
        const QString key = styled_[0].key();
        if (auto it = byFont.find(key); it != byFont.end())
            return widest_ = it->second;
        std::string bytes;
        for (int c = 1; c < 256; ++c)
            bytes += char(c);
        std::vector<TCharMetric> chars;
        Characters(bytes, false, 0, chars);
        widest_ = 0;
        for (const TCharMetric& m : chars)
            widest_ = std::max(widest_, m.Width);
        byFont.emplace(key, widest_);
    }
    return widest_;
}
