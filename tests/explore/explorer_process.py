"""Starts vantorel-explore on a free port and stops it again, for the explorer's tests."""

import os
import signal
import subprocess
import urllib.parse
import urllib.request

TOKEN_HEADER = "X-Explorer-Token"


class Explorer:
    def __init__(self, program, *arguments):
        # Any free port, unless the test names one: an option given twice is refused.
        port = [] if any(a.startswith("--port") for a in arguments) else ["--port=0"]
        self.process = subprocess.Popen(
            [program, *port, *arguments],
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        line = self.process.stdout.readline()
        if not line.startswith("Serving "):
            self.process.kill()
            raise RuntimeError(f"the explorer did not start: {line!r} {self.process.stderr.read()!r}")
        # http://127.0.0.1:PORT/?token=TOKEN: the page's address, the server's and its secret
        self.page = line.split()[1]
        address = urllib.parse.urlsplit(self.page)
        self.url = f"{address.scheme}://{address.netloc}/"
        self.token = urllib.parse.parse_qs(address.query).get("token", [""])[0]

    def get(self, path, timeout=20):
        with urllib.request.urlopen(self.url + path.lstrip("/"), timeout=timeout) as response:
            return response.status, dict(response.headers), response.read()

    def resident_kilobytes(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        """Stops the server as Ctrl-C does; returns its exit status."""
        self.process.send_signal(signal.SIGINT)
        try:
            return self.process.wait(timeout=20)
        finally:
            if self.process.poll() is None:
                self.process.kill()
            self.process.stdout.close()
            self.process.stderr.close()


def program_from(arguments):
    program = arguments.explorer
    if not os.access(program, os.X_OK):
        raise SystemExit(f"{program}: not an executable")
    return program
