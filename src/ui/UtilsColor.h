// Colour arithmetic of the 16-million-colour picker: RGB, HSV and HSI
// conversions and the two colour squares it offers.
#pragma once

#include <QImage>

#include "platform/Colors.h"

using platform::TColor;

// R, G and B of Color (system colours resolved), each 0 to 255.
void SplitRGB(TColor Color, double& R, double& G, double& B);
// The colour of the truncated values (each clamped to 0..255).
TColor MakeColor(double R, double G, double B);
// R, G, B in 0..1 to hue in degrees (0 up to 360), saturation and value in
// 0..1 by the hexcone model; all three are 0 when R = G = B.
void RGBToHSV(double R, double G, double B, double& H, double& S, double& V);
// Hue in degrees, saturation and value in 0..1 to R, G, B in 0..1.
void HSVToRGB(double H, double S, double V, double& R, double& G, double& B);
// Intensity and saturation in 0..1, hue in degrees to R, G, B (summing to
// 1 when S > 0; all equal to I when S = 0).
void HSIToRGB(double I, double S, double H, double& R, double& G, double& B);
// Size x Size: hue across, saturation falling downwards, intensity 1.
QImage MakeHSISquare(int Size);
// Size x Size on white: green at the apex, blue bottom left, red bottom right.
QImage MakeMaxwellTriangle(int Size);
