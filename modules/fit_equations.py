#!/usr/bin/env python3
"""Fits the eight sensor equations of the ECM modules' Equation Table.

The thermistor chart below (temperature, resistance, A/D count) is the chart the
modules' documentation cites. Each polynomial is a minimax fit in the raw count,
found by Lawson's iteration from the least-squares fit; where the value must rise
or fall with the count, the best iterate that does so over the slot's range is
kept. Prints the coefficients for modules/ecm_common.c. Needs only Python 3.
"""
import math

# (degrees F, ohms, A/D count)
CHART = [(-40, 93000, 214), (0, 24200, 198), (40, 7130, 161), (70, 3207, 125), (100, 1577, 92),
         (130, 814, 66), (160, 445, 50), (200, 230, 39), (248, 106, 32), (284, 64, 30)]


def least_squares(xs, ys, degree, weights):
    """Weighted least squares in a centred, scaled variable; returns c[i] of x**i."""
    mid = sum(xs) / len(xs)
    span = max(abs(x - mid) for x in xs)
    n = degree + 1
    a = [[0.0] * n for _ in range(n)]
    b = [0.0] * n
    for x, y, w in zip(xs, ys, weights):
        t = [((x - mid) / span) ** i for i in range(n)]
        for i in range(n):
            b[i] += w * w * t[i] * y
            for j in range(n):
                a[i][j] += w * w * t[i] * t[j]
    for i in range(n):
        p = max(range(i, n), key=lambda r: abs(a[r][i]))
        a[i], a[p], b[i], b[p] = a[p], a[i], b[p], b[i]
        for r in range(i + 1, n):
            f = a[r][i] / a[i][i]
            a[r] = [v - f * u for v, u in zip(a[r], a[i])]
            b[r] -= f * b[i]
    t_coef = [0.0] * n
    for i in reversed(range(n)):
        t_coef[i] = (b[i] - sum(a[i][j] * t_coef[j] for j in range(i + 1, n))) / a[i][i]
    c = [0.0] * n
    for i, ti in enumerate(t_coef):
        for k in range(i + 1):
            c[k] += ti * math.comb(i, k) * (-mid) ** (i - k) / span ** i
    return c


def value(c, x):
    return sum(ci * x ** i for i, ci in enumerate(c))


def monotone(c, lo, hi, sign):
    v = [value(c, x) for x in range(lo, hi + 1)]
    return min(v) > 0 and all(sign * (q - p) >= 0 for p, q in zip(v, v[1:]))


def minimax(points, degree, relative, domain=None, sign=0, rounds=3000):
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    scale = [abs(y) if relative else 1.0 for y in ys]
    w = [1.0] * len(xs)
    best = None
    for _ in range(rounds):
        c = least_squares(xs, ys, degree, [math.sqrt(wi) / s for wi, s in zip(w, scale)])
        err = [abs(value(c, x) - y) / s for x, y, s in zip(xs, ys, scale)]
        if (sign == 0 or monotone(c, domain[0], domain[1], sign)) and (best is None or max(err) < best[0]):
            best = (max(err), c)
        total = sum(wi * e for wi, e in zip(w, err))
        if total == 0:
            break
        w = [wi * e / total + 1e-15 for wi, e in zip(w, err)]
    return best


def main():
    temp = [(n, f) for f, _, n in CHART]
    ohms = [(n, r) for _, r, n in CHART]
    fits = {
        'temperature F (slots 0, 3)': minimax(temp, 4, False),
        'coolant ohms, raw <= 58 (slot 1)': minimax([p for p in ohms if p[0] <= 66], 3, True, (30, 58), 1),
        'coolant ohms, raw > 58 (slot 2)': minimax([p for p in ohms if p[0] >= 50], 4, True, (59, 214), 1),
        'intake air ohms, raw < 227 (slot 4)': minimax(ohms, 4, True, (30, 226), 1),
    }
    for name, (err, c) in fits.items():
        print(f'{name}: max error {err * (1 if "temperature" in name else 100):.1f}'
              f'{" F" if "temperature" in name else " %"}')
        print('    {' + ', '.join(f'{v:.10g}' for v in c) + '}')
    c4 = fits['intake air ohms, raw < 227 (slot 4)'][1]
    slope = sum(i * ci * 227 ** (i - 1) for i, ci in enumerate(c4) if i)
    print('intake air ohms, raw >= 227 (slot 5): the tangent of slot 4 at 227')
    print(f'    {{{value(c4, 227) - slope * 227:.10g}, {slope:.10g}}}')


if __name__ == '__main__':
    main()
