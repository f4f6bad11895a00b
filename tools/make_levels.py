#!/usr/bin/env python3
"""Builds assets/Levels/N from the drawings in tools/levels.txt and sets each level's star
scores from the spread of the built-in players' scores, measured with hexfuse --report-levels
on the seed given (written back into tools/levels.txt as the fitted seed, so that
hexfuse --report-levels --holdout measures on others).

    tools/make_levels.py [--program build/hexfuse] [--runs 64] [--seed 1] [--jobs 8]
                         [--plays FILE] [--save-plays FILE]

The targets, the same the report flags against:
- one star for the casual player (a newcomer) on at least 70 % of plays of levels 1-10 (aimed
  at 78 %, the teaching levels 1-3 at 90 %), then down to 35 % by level 60; every fifth level
  a breather, aimed 25 points above the curve;
- three stars for the smart player (a strong one) on about 25 % of plays (10-40 %), two stars
  on about 55 %, and the three markers far enough apart to read on the star bar.
"""
import argparse
import csv
import io
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CODES = {'-': -1, '.': 0, '#': -2, '?': -3, 'a': 10, 'b': 11}


def parse(path):
    levels, cur = [], None
    for raw in open(path):
        line = raw.rstrip('\n')
        if line.startswith('# ') or line.strip() == '#' or not line.strip():
            continue
        if line.split()[0] in ('introduce', 'teach', 'fitted'):
            continue
        if line.startswith('level '):
            words = line.split()
            cur = {'n': int(words[1]), 'art': [], 'random': (2, 8)}
            if 'random' in words:
                i = words.index('random')
                cur['random'] = (int(words[i + 1]), int(words[i + 2]))
            levels.append(cur)
        else:
            cur['art'].append(line.strip())
    return levels


def grid(level):
    art = level['art']
    rows, cols = len(art), max(len(a) for a in art)
    codes = []
    for r in range(rows):  # row 0 is the bottom line of the drawing
        line = art[rows - 1 - r].ljust(cols, '-')
        for ch in line:
            codes.append(CODES[ch] if ch in CODES else int(ch))
    return rows, cols, codes


def text(level, stars):
    rows, cols, codes = grid(level)
    lo, hi = level['random']
    return '%d %d\n%d %d %d\n%d %d\n%s\n' % (rows, cols, stars[0], stars[1], stars[2], lo, hi,
                                            ' '.join(map(str, codes)))


def one_star_target(n, last):
    t = 0.90 if n <= 3 else 0.78 if n <= 10 else 0.70 - 0.35 * min(50, n - 10) / 50
    breather = n >= 5 and n % 5 == 0 and n < last
    return min(0.97, t + (0.25 if breather else 0.0))


THREE_STAR = 0.25
TWO_STAR = 0.55
GAP = 84 * 1.25 / 660  # star markers nearer than this share of the bar overlap


def round2(v):
    """Rounded down to two significant digits."""
    if v < 100:
        return max(1, v)
    digits = len(str(v)) - 2
    return v // 10 ** digits * 10 ** digits


def round2_up(v):
    r = round2(v)
    if r >= v:
        return r
    digits = max(0, len(str(v)) - 2)
    return r + 10 ** digits


def share(scores, star):
    return sum(1 for x in scores if x >= star) / len(scores)


def reaching(scores, target):
    """The highest two-digit score that at least `target` of the plays reach."""
    best = 1
    for v in sorted({round2(x) for x in scores}):
        if share(scores, v) >= target:
            best = v
    return best


def nearest(scores, target):
    """The two-digit score whose share of the plays is nearest `target`."""
    return min(sorted({round2(x) for x in scores if x > 0}) or [1],
               key=lambda v: (abs(share(scores, v) - target), -v))


def fit(casual, strong, n, last):
    s1 = reaching(casual, one_star_target(n, last))
    s3 = nearest(strong, THREE_STAR)
    # Readable markers: the one-star marker a gap below the two-star one, and that a gap
    # below the end of the bar.
    if s1 > s3 * (1 - 2 * GAP):
        s3 = round2_up(int(s1 / (1 - 2 * GAP)) + 1)
    lo, hi = s1 + GAP * s3, (1 - GAP) * s3
    s2 = nearest(strong, TWO_STAR)
    s2 = min(max(s2, round2_up(int(lo) + 1)), round2(int(hi)))
    if not lo <= s2 <= hi:
        s2 = int((lo + hi) / 2)
    return s1, s2, s3


def set_fitted_seed(path, seed):
    lines = open(path).read().split('\n')
    lines = ['fitted seeds %d' % seed if l.startswith('fitted seeds') else l for l in lines]
    open(path, 'w').write('\n'.join(lines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', default=os.path.join(ROOT, 'build', 'hexfuse'))
    ap.add_argument('--runs', type=int, default=64)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--jobs', type=int, default=8)
    ap.add_argument('--plays', help='fit on these plays (--format plays) instead of playing')
    ap.add_argument('--save-plays', help='keep the plays measured here in this file')
    args = ap.parse_args()
    notes = os.path.join(ROOT, 'tools', 'levels.txt')
    levels = parse(notes)
    seen = {}
    for i, lv in enumerate(levels, 1):
        assert lv['n'] == i, 'levels must be numbered 1, 2, ...'
        rows, cols, codes = grid(lv)
        free = codes.count(0)
        assert rows <= 9 and cols <= 9, 'level %d is larger than 9 by 9' % i
        assert 7 <= free <= 40, 'level %d has %d free cells' % (i, free)
        shape = tuple(c != -1 for c in codes), rows, cols
        assert shape not in seen, 'level %d has the shape of level %d' % (i, seen[shape])
        seen[shape] = i
    last = levels[-1]['n']
    if args.plays:
        out = open(args.plays).read()
    else:
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, 'Levels'))
            for lv in levels:
                with open(os.path.join(tmp, 'Levels', str(lv['n'])), 'w') as f:
                    f.write(text(lv, (1, 2, 3)))
            out = subprocess.run([args.program, '--report-levels', '1..%d' % last, '--runs',
                                  str(args.runs), '--jobs', str(args.jobs), '--seed',
                                  str(args.seed), '--format', 'plays', '--assets', tmp],
                                 check=True, capture_output=True, text=True).stdout
        if args.save_plays:
            open(args.save_plays, 'w').write(out)
    scores = {}
    for row in csv.DictReader(io.StringIO(out)):
        scores.setdefault((int(row['level']), row['player']), []).append(int(row['score']))
    for lv in levels:
        n = lv['n']
        s1, s2, s3 = fit(scores[(n, 'casual')], scores[(n, 'smart')], n, last)
        with open(os.path.join(ROOT, 'assets', 'Levels', str(n)), 'w') as f:
            f.write(text(lv, (s1, s2, s3)))
        print('level %d: free %d stars %d %d %d' % (n, grid(lv)[2].count(0), s1, s2, s3))
    set_fitted_seed(notes, args.seed)


if __name__ == '__main__':
    sys.exit(main())
