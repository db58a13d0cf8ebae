"""A WebSocket client of the test's own, for what a desktop joiner never
sends: a message that is no packet, one longer than any packet, a request
from another site's page. Speaks just enough of RFC 6455 (one masked binary
frame out; frames in until the close).

  ws_peer.py PORT garbage|huge|foreign
Prints what came back: "packet TYPE ..." for each binary message, "close
CODE REASON", or "refused STATUS" when there was no upgrade.
"""
import base64
import os
import socket
import struct
import sys

port, case = int(sys.argv[1]), sys.argv[2]
s = socket.create_connection(("127.0.0.1", port), timeout=10)
origin = "http://evil.example" if case == "foreign" else f"http://127.0.0.1:{port}"
key = base64.b64encode(os.urandom(16)).decode()
s.sendall((f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: zorvanek\r\n"
           f"Origin: {origin}\r\n\r\n").encode())
head = b""
while b"\r\n\r\n" not in head:
    got = s.recv(4096)
    if not got:
        break
    head += got
status = head.split(b" ", 2)[1].decode() if head.startswith(b"HTTP/") else "none"
if status != "101":
    print("refused", status)
    sys.exit(0)
rest = head.split(b"\r\n\r\n", 1)[1]


def frame(payload, opcode=2):
    mask = os.urandom(4)
    n = len(payload)
    if n < 126:
        size = bytes([0x80 | n])
    elif n < 65536:
        size = bytes([0x80 | 126]) + struct.pack(">H", n)
    else:
        size = bytes([0x80 | 127]) + struct.pack(">Q", n)
    return bytes([0x80 | opcode]) + size + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload))


payload = b"\x63not a packet" if case == "garbage" else bytes(64 * 1024)
try:
    s.sendall(frame(payload))
except OSError:
    pass
buf = rest


def need(n):
    global buf
    while len(buf) < n:
        got = s.recv(65536)
        if not got:
            raise EOFError
        buf += got
    out, buf = buf[:n], buf[n:]
    return out


try:
    while True:
        b0, b1 = need(2)
        n = b1 & 0x7F
        if n == 126:
            n = struct.unpack(">H", need(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", need(8))[0]
        data = need(n)
        if b0 & 0x0F == 8:
            code = struct.unpack(">H", data[:2])[0] if len(data) >= 2 else 0
            print("close", code, data[2:].decode(errors="replace"))
            break
        if b0 & 0x0F == 2:
            print("packet", data[0], data[1:].hex())
except (EOFError, OSError):
    print("ended")
