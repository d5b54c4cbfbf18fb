"""Discovery on the port the protocol fixes, 32227, asked by unicast on 127.0.0.1: the
server answers with the port its HTTP side took. (The other tests give the server a
port of its own, so that they can run beside each other.)"""
import json
import socket

from conftest import Server


def test_discovery_on_its_own_port():
    server = Server()
    try:
        assert server.discovery_port == 32227
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(60)
            s.sendto(b"alpacadiscovery1", ("127.0.0.1", 32227))
            reply, sender = s.recvfrom(256)
        assert sender == ("127.0.0.1", 32227)
        assert json.loads(reply) == {"AlpacaPort": server.port}
    finally:
        server.stop()
