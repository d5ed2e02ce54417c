"""Servers of the test scripts on loopback: each binds port 0 itself and says which port
it got, so that no other process can take the port between a pick and a bind."""
import queue
import re
import subprocess
import threading

_LISTENING = re.compile(rb"listening on http://(?:\[[^\]]*\]|[^\s:/]+):(\d+)")


def start_server(command, seconds=20, **popen_args):
    """Starts `command` (told to listen on port 0) and returns (process, port), the port
    read from its "listening on http://HOST:PORT" line. The rest of its output is read
    and dropped, so that a full pipe never stops it."""
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **popen_args)
    told = queue.Queue()

    def drain():
        for line in proc.stdout:
            match = _LISTENING.search(line)
            if match:
                told.put(int(match.group(1)))
        told.put(None)

    threading.Thread(target=drain, daemon=True).start()
    try:
        port = told.get(timeout=seconds)
    except queue.Empty:
        port = None
    if port is None:
        proc.kill()
        proc.wait()
        raise RuntimeError(f"{command[0]} did not say which port it listens on (exit {proc.returncode})")
    return proc, port
