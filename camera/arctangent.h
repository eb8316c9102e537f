// The module's own arctangent. The C libraries of the platforms the module is built for round
// atan differently in the last bit; computing it here gives every build the same rays.
#pragma once

namespace vantorel {

// (atan(t) / t - 1) / z for z = t^2 in [0, 1], the polynomial of the per-ray path: degree 19, so
// that 1 + z x this is within 2.6e-17 relative of atan(t) / t (fit_arctangent.py --check),
// evaluated in Estrin's scheme so that its steps can run side by side.
inline double arctangentSeries(double z) noexcept {
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double z8 = z4 * z4;
    const double z16 = z8 * z8;
    const double c1 = -0.3333333333333293 + 0.19999999999939708 * z;
    const double c3 = -0.14285714282101178 + 0.11111110996118471 * z;
    const double c5 = -0.09090906842530863 + 0.07692278220432583 * z;
    const double c7 = -0.06666392317640372 + 0.058804645922666376 * z;
    const double c9 = -0.052532599014663804 + 0.04721505678477325 * z;
    const double c11 = -0.04217170085367453 + 0.03660320577854576 * z;
    const double c13 = -0.029845452810653324 + 0.02191618368482567 * z;
    const double c15 = -0.013838376055627337 + 0.007154005094262033 * z;
    const double c17 = -0.0028637307860347365 + 0.0008240539244793024 * z;
    const double c19 = -0.00015062794551059852 + 1.3075265206099285e-05 * z;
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
// the last place.
double arctangentOfRatio(double rise, double run) noexcept;

} // namespace vantorel
