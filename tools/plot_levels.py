#!/usr/bin/env python3
"""Draws the level curve against its targets as a PNG, from a report in CSV:

    build/hexfuse --report-levels --holdout --runs 64 --format csv > report.csv
    tools/plot_levels.py report.csv docs/levels.png

Three panels: the casual player's one-star share with its 95 % interval and the target
(at least 70 % on levels 1-10, down to 35 % by level 60, breathers above), the smart player's
three-star share against its 10-40 % band, and the casual player's median length against
its limits. Needs gnuplot (Debian: gnuplot-nox).
"""
import csv
import os
import re
import subprocess
import sys
import tempfile


def share(cell):
    m = re.match(r'(\d+) \((\d+)-(\d+)\)', cell)
    return (int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else (int(cell), None, None)


def one_star_target(n, last):
    t = 0.90 if n <= 3 else 0.78 if n <= 10 else 0.70 - 0.35 * min(50, n - 10) / 50
    breather = n >= 5 and n % 5 == 0 and n < last
    return 100 * min(0.97, t + (0.25 if breather else 0.0))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    rows = list(csv.DictReader(open(sys.argv[1])))
    last = max(int(r['level']) for r in rows)
    with tempfile.TemporaryDirectory() as tmp:
        data = os.path.join(tmp, 'curve.dat')
        with open(data, 'w') as f:
            for r in rows:
                n = int(r['level'])
                c1, c1lo, c1hi = share(r['casual 1 star %'])
                s3, s3lo, s3hi = share(r['smart 3 stars %'])
                limit = 40 if n == 1 else 80 if n <= 10 else 150
                low = min(70, one_star_target(n, last) - 5) if n <= 10 else one_star_target(n, last) - 10
                f.write('%d %d %d %d %d %d %d %d %d %.1f %.1f\n' % (
                    n, c1, c1lo, c1hi, s3, s3lo, s3hi, int(r['casual placements median']), limit,
                    one_star_target(n, last), low))
        script = """
set terminal pngcairo size 1400,1300 font "DejaVu Sans,12"
set output "OUT"
set multiplot layout 3,1 title "hexfuse levels against their targets (held-out seeds)"
set xrange [0:XMAX]
set grid ytics
set key outside right
set ylabel "% of plays"
set yrange [0:100]
set title "Casual player (a newcomer): one star"
plot "DATA" using 1:10 with histeps lw 2 lc rgb "#9aa5b8" title "target", \\
     "DATA" using 1:11 with histeps lw 1 dt 2 lc rgb "#d9771a" title "flagged below", \\
     "DATA" using 1:2:3:4 with yerrorbars pt 7 ps 0.8 lc rgb "#3a7bd0" title "measured, 95 % interval"
set title "Smart player (a strong one): three stars"
plot 10 lw 1 dt 2 lc rgb "#d9771a" title "band 10-40 %", 40 lw 1 dt 2 lc rgb "#d9771a" notitle, \\
     "DATA" using 1:5:6:7 with yerrorbars pt 7 ps 0.8 lc rgb "#2f9e5a" title "measured, 95 % interval"
set title "Casual player: median length"
set ylabel "placements"
set yrange [0:170]
set xlabel "level"
plot "DATA" using 1:9 with histeps lw 2 lc rgb "#d9771a" title "at most", \\
     "DATA" using 1:8 with linespoints pt 7 ps 0.8 lc rgb "#3a7bd0" title "median"
unset multiplot
""".replace('OUT', sys.argv[2]).replace('DATA', data).replace('XMAX', str(last + 1))
        subprocess.run(['gnuplot'], input=script, text=True, check=True)


if __name__ == '__main__':
    main()
