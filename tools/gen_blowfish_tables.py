#!/usr/bin/env python3
# Writes src/core/blowfishtables.cpp: python3 tools/gen_blowfish_tables.py > src/core/blowfishtables.cpp
# Fractional hexadecimal digits of pi with integer arithmetic (Machin's formula).
import sys
words = 18 + 4 * 256
ndig = words * 8
prec = ndig * 4 + 64            # bits
one = 1 << prec
def arctan_inv(x):
    total = term = one // x
    x2 = x * x
    n = 1
    sign = -1
    while term:
        term //= x2
        total += sign * (term // (2 * n + 1))
        sign = -sign
        n += 1
    return total
pi = 4 * (4 * arctan_inv(5) - arctan_inv(239))
frac = pi - (3 << prec)
hexdigits = frac >> (prec - ndig * 4)
s = format(hexdigits, '0%dx' % ndig)
w = [s[i*8:(i+1)*8].upper() for i in range(words)]
out = sys.stdout
out.write('// Initial Blowfish state: the fractional hexadecimal digits of pi, generated\n')
out.write('// by tools/gen_blowfish_tables.py (integer arithmetic); P-array first, then S-boxes 0-3.\n')
out.write('#include "core/blowfishtables.h"\n\n')
out.write('// clang-format off\n')
out.write('const quint32 kBlowfishInitP[18] = {\n')
for i in range(0, 18, 6):
    out.write('    ' + ', '.join('0x' + x for x in w[i:i+6]) + ',\n')
out.write('};\n\nconst quint32 kBlowfishInitS[4][256] = {\n')
for b in range(4):
    out.write('    {\n')
    base = 18 + b * 256
    for i in range(0, 256, 6):
        out.write('        ' + ', '.join('0x' + x for x in w[base+i:base+min(i+6,256)]) + ',\n')
    out.write('    },\n')
out.write('};\n')
out.write('// clang-format on\n')
