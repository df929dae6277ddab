/*
 * Converts between packed colours, separate channels and the hue-based models, and paints the
 * picker's two squares pixel by pixel. SplitRGB and MakeColor work in 0 to 255 while the HSV and
 * HSI functions work in 0 to 1, so values need scaling between the two groups. Both squares pass
 * their results through Channel before packing a pixel.
 */
#include "ui/UtilsColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;

double Radians(double degrees) { return degrees * Pi / 180.0; }

int Channel(double v)
{
    // The negated test also catches NaN, whose conversion to int would be undefined.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : int(v);
}

} // namespace

void SplitRGB(TColor Color, double& R, double& G, double& B)
{
    const TColor rgb = platform::ColorToRGB(Color);
    R = platform::GetRValue(rgb);
    G = platform::GetGValue(rgb);
    B = platform::GetBValue(rgb);
}

TColor MakeColor(double R, double G, double B)
{
    return platform::RGB(Channel(R), Channel(G), Channel(B));
}

void RGBToHSV(double R, double G, double B, double& H, double& S, double& V)
{
    const double max = std::max({R, G, B});
    const double min = std::min({R, G, B});
    const double delta = max - min;
    // Leaving here keeps the divisions by delta and max below away from zero.
    if (delta == 0) {
        H = S = V = 0;
        return;
    }
    V = max;
    S = delta / max;
    double sixths;
    if (R == max)
        sixths = (G - B) / delta;
    else if (G == max)
        sixths = 2 + (B - R) / delta;
    else
        sixths = 4 + (R - G) / delta;
    // Reds that lean to blue come out negative: R 1, G 0, B 0.5 gives -0.5 sixths, so -30, which
    // wraps to 330.
    H = sixths * 60;
    if (H < 0)
        H += 360;
}

void HSVToRGB(double H, double S, double V, double& R, double& G, double& B)
{
    if (S == 0) {
        R = G = B = V;
        return;
    }
    double h = std::fmod(H, 360.0);
    if (h < 0)
        h += 360;
    h /= 60;
    // A tiny negative hue plus 360 can round to exactly 360, which would be sector 6; held at 5, f
    // becomes 1 and the result is still red.
    const int sector = std::min(int(h), 5);
    const double f = h - sector;
    const double p = V * (1 - S);
    const double q = V * (1 - S * f);
    const double t = V * (1 - S * (1 - f));
    switch (sector) {
    case 0: R = V; G = t; B = p; break;
    case 1: R = q; G = V; B = p; break;
    case 2: R = p; G = V; B = t; break;
    case 3: R = p; G = q; B = V; break;
    case 4: R = t; G = p; B = V; break;
    default: R = V; G = p; B = q; break;
    }
}

void HSIToRGB(double I, double S, double H, double& R, double& G, double& B)
{
    if (I == 0) {
        R = G = B = 0;
        return;
    }
    if (S == 0) {
        R = G = B = I;
        return;
    }
    if (H < 0)
        H += 360;
    // In each 120-degree sector: the first component, the next, the rest.
    const auto sector = [S](double h, double& first, double& next, double& third) {
        first = (1 - S) / 3;
        // With S = 1 and h = 0 this is (1 + 1 / 0.5) / 3 = 1 and the other two are 0, the pure
        // colour that opens the sector; at h = 120 it has dropped to 0 and third is 1.
        next = (1 + S * std::cos(Radians(h)) / std::cos(Radians(60 - h))) / 3;
        third = 1 - first - next;
    };
    if (H < 120)
        sector(H, B, R, G);
    else if (H < 240)
        sector(H - 120, R, G, B);
    else
        sector(H - 240, G, B, R);
}

QImage MakeHSISquare(int Size)
{
    const int n = std::max(Size, 0);
    QImage image(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double s = 1 - double(y) / n;
        for (int x = 0; x < n; ++x) {
            // Columns 0 and 1 both get hue 0, since the shift by one would make column 0 negative.
            const double hue = std::max(0.0, 360.0 * (x - 1) / n);
            double r, g, b;
            HSIToRGB(1, s, hue, r, g, b);
            // The sums are exact in theory: keep rounding error from truncating 255 to 254.
            constexpr double e = 1e-9;
            line[x] = qRgb(Channel(r * 255 + e), Channel(g * 255 + e), Channel(b * 255 + e));
        }
    }
    return image;
}

QImage MakeMaxwellTriangle(int Size)
{
    const int n = std::max(Size, 0);
    QImage image(n, n, QImage::Format_RGB32);
    image.fill(Qt::white);
    // A single pixel would make b zero, and the rows below divide by it.
    if (n < 2)
        return image;
    const int b = n - 1;
    const int c = b / 2;
    for (int y = 0; y <= b; ++y) {
        const double d = double(y) / b;
        const int first = int(std::lround(c - d * c));
        const int last = int(std::lround(c + d * (b - c)));
        // The apex row has no width; skipping it also keeps last - first from being a zero
        // divisor.
        if (last <= first)
            continue;
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = first; x <= last; ++x) {
            const double l = d * (x - first) / (last - first);
            const double g = 1 - d;
            const double m = 1 - l - g;
            // The three weights add up to 1, so the largest is never near zero. Scaling it to 255
            // gives full brightness everywhere: weights 0.25, 0.5, 0.25 become 128, 255, 128.
            const double scale = 255 / std::max({l, g, m});
            line[x] = qRgb(Channel(std::lround(l * scale)), Channel(std::lround(g * scale)),
                           Channel(std::lround(m * scale)));
        }
    }
    QPainter p(&image);
    p.setPen(QPen(Qt::white, 1));
    const QPoint outline[] = {{n, b}, {c, 0}, {0, b}, {n, b}};
    p.drawPolyline(outline, 4);
    return image;
}
