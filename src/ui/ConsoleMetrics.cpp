#include "ui/ConsoleMetrics.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "rtl/Text.h"

char32_t DisplayChar(char32_t cp)
{
    if (cp < 0x20)
        return 0x2400 + cp;
    if (cp == 0x7F)
        return 0x2421;
    return cp;
}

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

} // namespace

TConsoleMetrics::TConsoleMetrics() : TConsoleMetrics(QGuiApplication::font()) {}

TConsoleMetrics::TConsoleMetrics(const QFont& font)
{
    SetFont(font);
}

void TConsoleMetrics::SetFont(const QFont& font)
{
    font_ = font;
    QFont base = font;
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
        v.Latin.fill(std::numeric_limits<float>::quiet_NaN());
        v.Other.clear();
    }
    const QFontMetrics fm(styled_[0]);
    rowHeight_ = std::max(1, fm.height());
    ascent_ = float(fm.ascent());
    widest_ = -1;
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
    for (qsizetype k = 0; k < q.size();) {
        char32_t cp = q[k].unicode();
        qsizetype units = 1;
        if (q[k].isHighSurrogate() && k + 1 < q.size() && q[k + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(q[k], q[k + 1]);
            units = 2;
        }
        out.push_back({utf8 ? Utf8Length(cp) : 1u, CharWidth(cp, style)});
        k += units;
    }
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
    for (qsizetype k = 0; k < text.size();) {
        char32_t cp = text[k].unicode();
        qsizetype units = 1;
        if (text[k].isHighSurrogate() && k + 1 < text.size() && text[k + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[k], text[k + 1]);
            units = 2;
        }
        w += CharWidth(cp, style);
        k += units;
    }
    return w;
}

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
