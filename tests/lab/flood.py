#!/usr/bin/env python3
"""Sends junk UDP datagrams (random length and content) to one address,
alternating between the given ports, inside the lab. Paced to spread COUNT
datagrams over SECONDS; bounded twice: never more than COUNT datagrams, and
it stops (exit 1) after three times SECONDS.
Usage: flood.py ADDRESS COUNT SECONDS SEED PORT...   Prints what it sent."""
import random
import socket
import sys
import time


def main():
    address, count, seconds, seed = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])
    ports = [int(p) for p in sys.argv[5:]]
    rng = random.Random(seed)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    start = time.monotonic()
    end = start + 3 * seconds
    sent = 0
    lengths = {}
    while sent < count and time.monotonic() < end:
        # Keep to count/seconds per second, so the flood lasts the whole window.
        ahead = start + sent * seconds / count - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)
        length = rng.randrange(0, 1473)
        port = ports[sent % len(ports)]
        try:
            s.sendto(rng.randbytes(length), (address, port))
        except OSError:
            pass  # a port with no socket answers with ICMP; the next send may see it
        lengths[port] = lengths.get(port, 0) + 1
        sent += 1
    print("sent %d datagrams in %.2f s: %s" % (sent, time.monotonic() - start,
          ", ".join("%d to %d" % (n, p) for p, n in sorted(lengths.items()))))
    return 0 if sent == count else 1


if __name__ == "__main__":
    sys.exit(main())
