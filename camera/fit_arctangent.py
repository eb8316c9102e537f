#!/usr/bin/env python3
"""Fits the arctangent polynomials of arctangent.h and arctangent.cpp.

Both approximate atan(t) / t as 1 + z * C(z), z = t^2, with the least largest relative error
(the Remez exchange, in 60-digit arithmetic):

  ray     C of degree 19 on z in [0, 1]             (arctangentSeries, the per-ray path)
  folded  C of degree 10 on z in [0, tan(pi/8)^2]   (arctangentOfRatio, after folding)

  fit_arctangent.py          prints both fits' coefficients, as doubles, and their errors
  fit_arctangent.py --check  prints the largest relative error of the committed coefficients

Needs python3-mpmath. The doubles printed are the fitted coefficients rounded to nearest; a new
fit moves some rays by a unit in the last place, so the committed ones stay until a change of
degree or range calls for a new fit.
"""
import sys

import mpmath as mp

mp.mp.dps = 60

COMMITTED = {
    "ray": [
        -0.3333333333333293, 0.19999999999939708, -0.14285714282101178, 0.11111110996118471,
        -0.09090906842530863, 0.07692278220432583, -0.06666392317640372, 0.058804645922666376,
        -0.052532599014663804, 0.04721505678477325, -0.04217170085367453, 0.03660320577854576,
        -0.029845452810653324, 0.02191618368482567, -0.013838376055627337, 0.007154005094262033,
        -0.0028637307860347365, 0.0008240539244793024, -0.00015062794551059852,
        1.3075265206099285e-05,
    ],
    "folded": [
        -0.3333333333333327, 0.19999999999969312, -0.14285714281383943, 0.11111110826572136,
        -0.09090898612754982, 0.07692069764531696, -0.06663159118221913, 0.05847964871018047,
        -0.050384155744535204, 0.03801563965108175, -0.017829241251105885,
    ],
}

RANGES = {"ray": mp.mpf(1), "folded": mp.tan(mp.pi / 8) ** 2}


def ratio(z):
    """atan(t) / t for z = t^2."""
    if z == 0:
        return mp.mpf(1)
    t = mp.sqrt(z)
    return mp.atan(t) / t


def approximation(c, z):
    tail = mp.mpf(0)
    for coefficient in reversed(c):
        tail = tail * z + coefficient
    return 1 + z * tail


def relative_error(c, z):
    return (approximation(c, z) - ratio(z)) / ratio(z)


def extrema(c, top, samples=2000):
    """The largest error of each run of one sign over a grid, refined by ternary search."""
    grid = [top * j / samples for j in range(1, samples + 1)]
    errors = [relative_error(c, z) for z in grid]
    runs = [[0]]
    for j in range(1, samples):
        if (errors[j] > 0) == (errors[runs[-1][-1]] > 0):
            runs[-1].append(j)
        else:
            runs.append([j])
    points = []
    for run in runs:
        j = max(run, key=lambda k: abs(errors[k]))
        if j == samples - 1:
            points.append(top)
            continue
        low, high = (grid[j - 1] if j > 0 else mp.mpf(0)), grid[j + 1]
        sign = 1 if errors[j] > 0 else -1
        for _ in range(80):
            a, b = low + (high - low) / 3, high - (high - low) / 3
            if sign * relative_error(c, a) < sign * relative_error(c, b):
                low = a
            else:
                high = b
        points.append((low + high) / 2)
    return points


def fit(count, top):
    """Coefficients c1..c_count and the levelled error."""
    points = [top * (1 - mp.cos(mp.pi * (i + mp.mpf(1) / 2) / (count + 1))) / 2
              for i in range(count + 1)]
    points[-1] = top
    for _ in range(30):
        system = mp.matrix(count + 1, count + 1)
        values = mp.matrix(count + 1, 1)
        for i, z in enumerate(points):
            for k in range(count):
                system[i, k] = z ** (k + 1)
            system[i, count] = -((-1) ** i) * ratio(z)
            values[i] = ratio(z) - 1
        solution = mp.lu_solve(system, values)
        c = [solution[k] for k in range(count)]
        level = abs(solution[count])
        points = extrema(c, top)[-(count + 1):]
        largest = max(abs(relative_error(c, z)) for z in points)
        if largest - level < level * mp.mpf("1e-12"):
            return c, largest
    raise SystemExit("the exchange did not settle")


def largest_error(c, top):
    return max(abs(relative_error(c, z)) for z in extrema(c, top))


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] not in ([], ["--check"]):
        raise SystemExit(__doc__)
    for name, top in RANGES.items():
        if check:
            c = [mp.mpf(x) for x in COMMITTED[name]]
            print(f"{name}: committed, largest relative error {mp.nstr(largest_error(c, top), 3)}")
            continue
        c, error = fit(len(COMMITTED[name]), top)
        print(f"{name}: {len(c)} coefficients, largest relative error {mp.nstr(error, 3)}")
        for k, coefficient in enumerate(c, start=1):
            print(f"  c{k} = {float(coefficient)!r}")


if __name__ == "__main__":
    main()
