"""The Python side of the module's figure: N p.write calls with hold 0 against the board that
PPI_PORT names, each timed on its own; prints one duration in ns per line, as
bench_libppi_write does for the C call.
Usage: python3 write_calls.py N
"""

import sys
import time

import ppi


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 1000
    samples = []
    clock = time.perf_counter_ns
    with ppi.Ppi() as p:
        p.hold = 0
        p.write("CONTROL", 0x80)
        for i in range(count):
            start = clock()
            p.write("PORTB", i & 0xFF)
            samples.append(clock() - start)
    sys.stdout.write("".join("%d\n" % s for s in samples))


if __name__ == "__main__":
    main()
