"""The explorer against the pages a user has open and against slow clients: a foreign Host, a
missing or wrong token and a cross-site simple POST change nothing, and a crowd of idle or
half-sent connections neither stops the page nor stays open."""

import argparse
import http.client
import json
import os
import shutil
import socket
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from explorer_process import TOKEN_HEADER, Explorer  # noqa: E402

DISTORTION = 0x8005
SLOW_CLIENTS = 200


class ExplorerServer(unittest.TestCase):
    program = None

    @classmethod
    def setUpClass(cls):
        cls.output = tempfile.mkdtemp(prefix="explore-safety-")
        cls.explorer = Explorer(cls.program, "--quiet", f"--output={cls.output}",
                                "--preview-width=96", "--threads=1")
        cls.port = int(cls.explorer.url.rstrip("/").rsplit(":", 1)[1])

    @classmethod
    def tearDownClass(cls):
        cls.explorer.stop()
        shutil.rmtree(cls.output, ignore_errors=True)

    def send(self, method, path, body=None, headers=None, timeout=10):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def own(self, **headers):
        return {TOKEN_HEADER: self.explorer.token, "Content-Type": "application/json", **headers}

    def distortion(self):
        _, _, body = self.send("GET", "/api/state")
        return json.loads(body)["values"][f"panel/{DISTORTION}"]

    def test_requests_that_change_something_need_the_own_host_and_origin_and_the_token(self):
        before = self.distortion()
        ours = f"127.0.0.1:{self.port}"
        cases = [
            # (what the request is, its headers, the reason the answer must give)
            ("foreign Host (DNS rebinding)", self.own(Host="evil.example", Origin="http://evil.example"), "address"),
            ("foreign Host with our port", self.own(Host=f"evil.example:{self.port}"), "address"),
            ("no token", {"Content-Type": "application/json"}, "open the address"),
            ("wrong token", {TOKEN_HEADER: "0" * 32, "Content-Type": "application/json"}, "open the address"),
            ("cross-site simple POST", {"Content-Type": "text/plain", "Origin": "http://evil.example", "Host": ours}, ""),
            ("cross-site POST with the token", self.own(Origin="http://evil.example"), "other sites"),
        ]
        for path in ("/api/stmap", "/api/render", f"/api/panel/{DISTORTION}", "/api/camera", "/api/reset"):
            for name, headers, reason in cases:
                with self.subTest(path=path, request=name):
                    status, answer, body = self.send("POST", path, json.dumps({"value": 50}), headers)
                    self.assertEqual(status, 403)
                    self.assertIn(reason, json.loads(body)["error"])
                    self.assertNotIn("Access-Control-Allow-Origin", answer)
        self.assertEqual(os.listdir(self.output), [], "a refused request wrote a file")
        self.assertEqual(self.distortion(), before)
        status, _, _ = self.send("GET", "/", headers={"Host": "evil.example"})
        self.assertEqual(status, 403, "the page itself is served to a foreign Host")

    def test_the_page_works_beside_a_crowd_of_idle_and_half_sent_connections(self):
        before = self.distortion()
        crowd = []
        for n in range(SLOW_CLIENTS):
            connection = socket.create_connection(("127.0.0.1", self.port), timeout=10)
            if n % 2:
                connection.sendall(b"POST /api/panel/32773 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   b"Content-Length: 100\r\n\r\n{\"va")
            crowd.append(connection)
        try:
            started = time.monotonic()
            status, _, _ = self.send("GET", "/api/state", timeout=5)
            self.assertEqual(status, 200)
            status, _, _ = self.send("POST", f"/api/panel/{DISTORTION}", json.dumps({"value": 10}),
                                     self.own(), timeout=5)
            self.assertEqual(status, 200)
            status, _, _ = self.send("GET", "/api/preview?after=0", timeout=5)
            self.assertEqual(status, 200)
            self.assertLess(time.monotonic() - started, 2.0, "the page waited behind the crowd")
            # The server closes them; none is kept past a few seconds.
            deadline = time.monotonic() + 6
            for connection in crowd:
                connection.settimeout(max(0.1, deadline - time.monotonic()))
                try:
                    while connection.recv(4096):
                        pass
                except socket.timeout:
                    self.fail("an idle connection was kept open past 6 s")
                except ConnectionResetError:
                    pass
        finally:
            for connection in crowd:
                connection.close()
            self.send("POST", f"/api/panel/{DISTORTION}", json.dumps({"value": before}), self.own())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--explorer", required=True)
    arguments, rest = parser.parse_known_args()
    ExplorerServer.program = arguments.explorer
    result = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
