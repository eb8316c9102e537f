// The module's own arctangent. The C libraries of the platforms the module is built for round
// atan differently in the last bit; computing it here gives every build the same rays.
#pragma once

namespace vantorel {

// (atan(t) / t - 1) / z for z = t^2 in [0, 1], the module's one arctangent polynomial: degree 19,
// so that 1 + z x this is within 7.1e-17 relative of atan(t) / t (fit_arctangent.py, which
// prints the coefficient lines below), evaluated in Estrin's scheme so that its steps can run side
// by side.
inline double arctangentSeries(double z) noexcept {
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double z8 = z4 * z4;
    const double z16 = z8 * z8;
    const double c1 = -0.3333333333333307 + 0.1999999999995146 * z;
    const double c3 = -0.14285714282575102 + 0.11111111007025994 * z;
    const double c5 = -0.09090907002989175 + 0.0769227983926991 * z;
    const double c7 = -0.06666404057407957 + 0.058805278137893734 * z;
    const double c9 = -0.05253518550406873 + 0.04722322213386068 * z;
    const double c11 = -0.042191789606584346 + 0.036641911301978865 * z;
    const double c13 = -0.029903859558800972 + 0.02198485523949551 * z;
    const double c15 = -0.013900562457711466 + 0.007196505307910071 * z;
    const double c17 = -0.0028849197864906843 + 0.000831322403556903 * z;
    const double c19 = -0.00015216100429970165 + 1.3225091287809238e-05 * z;
    const double c1to4 = c1 + c3 * z2;
    const double c5to8 = c5 + c7 * z2;
    const double c9to12 = c9 + c11 * z2;
    const double c13to16 = c13 + c15 * z2;
    const double c17to20 = c17 + c19 * z2;
    const double c1to8 = c1to4 + c5to8 * z4;
    const double c9to16 = c9to12 + c13to16 * z4;
    const double c1to16 = c1to8 + c9to16 * z8;
    return c1to16 + c17to20 * z16;
}

// atan(rise / run) for rise >= 0 and any run, zero and infinities included, to about two units in
// the last place, through arctangentSeries.
double arctangentOfRatio(double rise, double run) noexcept;

} // namespace vantorel
