// Text measurement of the console: one font in its four weights and slants,
// with the advance of each character cached. Widths of a text are the sums
// of its characters' advances; the fonts are used without kerning and
// without shaping where the script does not need it, so the drawn text
// covers exactly the measured width. Text with characters of another
// script than Latin that the font lacks is drawn partly in fallback fonts,
// chosen by the script around each character: it is laid out whole and
// measured as drawn.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/ControlCodes.h"

// One character of a byte text: its length in bytes and its advance.
struct TCharMetric {
    uint32_t Bytes;
    float Width;
};

// A byte text of a message as the screen shows it: UTF-8 when the message is
// valid UTF-8, Windows-1252 when it is not; control characters (which the
// fonts give no fixed width, a tab least of all) as their visible symbols.
QString MessageTextToQString(std::string_view text, bool utf8);
// The character drawn for Cp.
char32_t DisplayChar(char32_t cp);

class TConsoleMetrics {
public:
    // The application's font.
    TConsoleMetrics();
    explicit TConsoleMetrics(const QFont& font);

    void SetFont(const QFont& font);
    // The font as given.
    const QFont& Font() const { return font_; }
    // Changes with every SetFont, never 0: tells widths measured in an
    // earlier font.
    uint32_t FontSerial() const { return fontSerial_; }
    // The font used to draw Style (underline included).
    const QFont& StyledFont(TFontStyles style) const { return styled_[style & 7]; }

    // Text height of " ": the height of every row.
    int RowHeight() const { return rowHeight_; }
    float Ascent() const { return ascent_; }

    // The advance of code point Cp in Style.
    float CharWidth(char32_t cp, TFontStyles style);
    // The characters of Text (a message's bytes, see MessageTextToQString),
    // appended to Out.
    void Characters(std::string_view text, bool utf8, TFontStyles style, std::vector<TCharMetric>& out);
    // Whether Characters measures each character of Text on its own (so a
    // piece of Text measures as its slice of the whole), not by a layout.
    bool MeasuresAlone(std::string_view text, bool utf8);
    float TextWidth(std::string_view text, bool utf8, TFontStyles style);
    // TextWidth of a text of bytes below 0x80 only.
    float AsciiTextWidth(std::string_view text, TFontStyles style)
    {
        const float* latin = VariantFor(style).Latin.data();
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        float w = 0;
        // Four at a time, still added one by one from the left.
        for (; end - p >= 4; p += 4) {
            w += latin[p[0]];
            w += latin[p[1]];
            w += latin[p[2]];
            w += latin[p[3]];
        }
        for (; p != end; ++p)
            w += latin[*p];
        // A character not measured yet (NaN) makes the sum NaN.
        return std::isnan(w) ? MeasuredAsciiWidth(text, style) : w;
    }
    // The advance of a text already converted.
    float TextWidth(const QString& text, TFontStyles style);
    // The widest of the characters 1 to 255 (read as Windows-1252).
    float WidestByteCharWidth();

private:
    struct Variant {
        std::optional<QFontMetricsF> Metrics;
        std::array<float, 256> Latin{};  // NaN: not measured yet
        std::unordered_map<char32_t, float> Other;
    };
    // Style without underline, which does not change advances.
    Variant& VariantFor(TFontStyles style) { return variants_[style & (fsBold | fsItalic)]; }
    float Measure(Variant& v, char32_t cp);
    // The width of byte C in V's table, measured the first time.
    float LatinWidth(Variant& v, unsigned char c);
    // AsciiTextWidth, measuring the characters not measured yet.
    float MeasuredAsciiWidth(std::string_view text, TFontStyles style);
    // Measures byte C in V's table.
    float MeasureLatin(Variant& v, unsigned char c);
    // Whether Text draws as its characters measure alone. A character of
    // another script than Latin that the font lacks is drawn in a fallback
    // font, and so are the punctuation and spaces beside it.
    bool MeasuresByCharacter(const QString& text);
    // The characters of Text as a layout of the whole text draws them.
    void LaidOutCharacters(const QString& text, bool utf8, TFontStyles style, std::vector<TCharMetric>& out);

    QFont font_;
    std::array<QFont, 8> styled_;
    std::array<Variant, 4> variants_;
    int rowHeight_ = 1;
    float ascent_ = 0;
    float widest_ = -1;
    uint32_t fontSerial_ = 0;
    std::vector<TCharMetric> laidOut_; // scratch of TextWidth
    QRawFont primary_;                          // the font itself, without fallbacks
    std::unordered_map<char32_t, bool> inFont_; // the font has the character
};
