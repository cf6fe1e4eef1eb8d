#!/usr/bin/env python3
"""Sends junk UDP datagrams (random length and content) to one address,
alternating between the given ports, inside the lab. Paced to spread COUNT
datagrams over SECONDS; bounded twice: never more than COUNT datagrams, and
it stops (exit 1) after three times SECONDS. With --on-go it first waits
(at most 60 s) for a line on standard input, so a test decides the moment.
Usage: flood.py [--on-go] ADDRESS COUNT SECONDS SEED PORT...   Prints what it sent."""
import random
import select
import socket
import sys
import time


def main():
    args = sys.argv[1:]
    on_go = args[:1] == ["--on-go"]
    if on_go:
        args = args[1:]
    address, count, seconds, seed = args[0], int(args[1]), float(args[2]), int(args[3])
    ports = [int(p) for p in args[4:]]
    rng = random.Random(seed)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    if on_go:
        print("ready", flush=True)
        if not select.select([sys.stdin], [], [], 60)[0] or not sys.stdin.readline():
            print("no go within 60 s")
            return 1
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
