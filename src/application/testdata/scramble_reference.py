# Independent statement of the application file scrambling rule, for the tests:
# scramble_reference.py INPUT OUTPUT
import sys

KEY = b"Mgl_MizwmpsmfqIkvztsh-2"

data = open(sys.argv[1], "rb").read()
lines = data.replace(b"\r\n", b"\n").replace(b"\r", b"\n").split(b"\n")
if lines and lines[-1] == b"":
    lines.pop()
out = bytearray()
for n, line in enumerate(lines):
    k = n % len(KEY)
    for c in line:
        out.append(c + KEY[k] if c < 128 else KEY[k] + 127)
        k = (k + 1) % len(KEY)
    out += b"\r\n"
open(sys.argv[2], "wb").write(bytes(out))
