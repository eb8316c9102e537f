#!/usr/bin/env python3
"""Fits the coefficients of arctangentSeries in arctangent.h.

atan(t) / t is approximated as 1 + z * C(z), z = t^2 in [0, 1], with C of degree 19 and the least
largest relative error (the Remez exchange, in 60-digit arithmetic). Every arctangent of the
module goes through this one polynomial; arctangentOfRatio folds its argument onto [0, 1] first.

  fit_arctangent.py          prints the coefficient lines of arctangentSeries, as they stand in
                             arctangent.h, and the fit's largest relative error on standard error
  fit_arctangent.py --check  fits again, compares with the lines in arctangent.h and prints the
                             largest relative error of the doubles there; exit status 1 if the
                             lines differ from the fit's

Needs python3-mpmath (a maintainer's tool: the build does not run it). The doubles are the
fitted coefficients rounded to nearest; a new fit moves some rays by a unit in the last place.
"""
import os
import re
import sys

import mpmath as mp

mp.mp.dps = 60

COUNT = 20  # coefficients c1..c20, C of degree 19
TOP = mp.mpf(1)
HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "arctangent.h")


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


def cpp_lines(c):
    """The lines of arctangentSeries that hold the coefficients, two to a line."""
    return [f"    const double c{k + 1} = {c[k]!r} + {c[k + 1]!r} * z;"
            for k in range(0, len(c), 2)]


LINE = re.compile(r"^    const double c\d+ = (\S+) \+ (\S+) \* z;$")


def committed_lines():
    with open(HEADER, encoding="utf-8") as header:
        return [line.rstrip("\n") for line in header if LINE.match(line.rstrip("\n"))]


def main():
    if sys.argv[1:] not in ([], ["--check"]):
        raise SystemExit(__doc__)
    c, error = fit(COUNT, TOP)
    doubles = [float(x) for x in c]
    lines = cpp_lines(doubles)
    if sys.argv[1:] == []:
        print("\n".join(lines))
        rounded = largest_error([mp.mpf(x) for x in doubles], TOP)
        print(f"fit: largest relative error {mp.nstr(error, 3)}, "
              f"{mp.nstr(rounded, 3)} with the doubles", file=sys.stderr)
        return 0
    committed = committed_lines()
    values = [mp.mpf(float(x)) for line in committed for x in LINE.match(line).groups()]
    print(f"{HEADER}: largest relative error {mp.nstr(largest_error(values, TOP), 3)}")
    if committed != lines:
        print("the coefficients differ from the fit's; the fit gives:", file=sys.stderr)
        print("\n".join(lines), file=sys.stderr)
        return 1
    print("the coefficients are the fit's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
