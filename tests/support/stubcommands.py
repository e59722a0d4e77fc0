"""The command channel of the tests' D-Bus stand-ins: the test writes one command a
line on standard input and reads each answer as a line on standard output."""

import sys

from gi.repository import GLib


def answer(line):
    print(line, flush=True)


def serve(run):
    """Says "ready", then runs each command line until the test closes the channel."""
    loop = GLib.MainLoop()

    def on_input(source, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        if line.strip():
            run(line.strip())
        return True

    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, on_input)
    answer("ready")
    loop.run()
