# free_port: prints a port number that is free on the loopback for both UDP
# and TCP (a host listens on both at its port). Another program can still
# take it before the caller does; the tests that use it are bounded in time.
free_port() {
  python3 - <<'PY'
import socket
for _ in range(100):
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    port = udp.getsockname()[1]
    tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        tcp.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        tcp.close()
        udp.close()
    print(port)
    break
else:
    raise SystemExit("no free port")
PY
}
