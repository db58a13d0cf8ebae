#!/usr/bin/env python3
"""A NAT-PMP router that lies, for the port-mapping test: it answers from
ADDRESS:5351 with an outside address of 0.0.0.0 and a lease of 1 s
("absurd"), or with an outside port of 0 ("no-port"). Ends after SECONDS.

  natpmp_liar.py ADDRESS absurd|no-port SECONDS
"""
import socket
import struct
import sys
import time

address, mode, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((address, 5351))
end = time.monotonic() + seconds
start = time.monotonic()
while time.monotonic() < end:
    sock.settimeout(max(end - time.monotonic(), 0.01))
    try:
        data, peer = sock.recvfrom(64)
    except socket.timeout:
        break
    epoch = int(time.monotonic() - start)
    if len(data) >= 2 and data[0] == 0 and data[1] == 0:
        sock.sendto(struct.pack("!BBHI4s", 0, 128, 0, epoch, bytes(4)), peer)
        print("asked for the outside address: said 0.0.0.0", flush=True)
    elif len(data) == 12 and data[0] == 0 and data[1] in (1, 2):
        _, op, _, private, public, lease = struct.unpack("!BBHHHI", data)
        given_port = 0 if mode == "no-port" else public
        given_lease = 0 if lease == 0 else 1
        sock.sendto(struct.pack("!BBHIHHI", 0, 128 + op, 0, epoch, private, given_port, given_lease), peer)
        print(f"asked to map {private} for {lease} s: said port {given_port} for {given_lease} s", flush=True)
