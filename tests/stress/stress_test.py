#!/usr/bin/env python3
"""Kill matrix, soak and service load with the real programs on loopback.

Kill matrix: every job killed with SIGKILL at KILLS random moments, each kill followed by
a check of every invariant of the run directory, and after the next whole run of the
job no temporary is left. Soak: collection, import, screening and generation at once on
one run directory for SOAK_SECONDS, then the same checks and no crash. Service: slow and
silent clients against the material service while well-behaved requests must each be
answered within a second.

    stress_test.py --batch B --service S --catalogue DIR [--kills N] [--soak-seconds S]
                   [--service-seconds S] [--seed N]
"""
import argparse
import hashlib
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from pathlib import Path

TEMP_MARK = ".~quillary-"
TRAILER = (b"morvandels", b"morvandelend", b"morvandelurl")
LEGACY_TAG = hashlib.md5(b"QuillaryText").hexdigest()[2:11].upper()
JOBS = ["collect", "import", "screen", "convert", "generate"]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, proc):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"the service exited with {proc.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError("the service does not listen")


class RunDir:
    def __init__(self, path, endpoint):
        self.path = Path(path)
        self.gif = self.path / "gif"
        self.mine = self.path / "mine"
        data = self.path / "data"
        data.mkdir(parents=True, exist_ok=True)
        (data / "setsoft.ini").write_bytes(
            f"[服务]\r\ncollectEndpoint={endpoint}\r\ncollectToken=stress\r\nlinkEndpoint={endpoint}\r\n"
            .encode("gbk"))

    def job_args(self, job):
        common = ["--pace", "0"]
        if job == "collect":
            mode = random.choice(["单选框_采集段子=真", "单选框_采集段子和gif=真"])
            return ["collect", "--items", "6", "--set", mode, *common]
        if job == "import":
            self.add_own_pictures(3)
            return ["import", "--set", f"编辑框_gif本地目录={self.mine}", "--set", "选择框_自动删除本地图片=真", *common]
        if job == "screen":
            return ["screen", "--set", f"编辑框_段子屏蔽词={random.choice(['的', '猫', '老师'])}", *common]
        if job == "convert":
            self.add_legacy_items(3)
            return ["convert", *common]
        return ["generate", "--set", "编辑框_文章数量=3", "--set",
                random.choice(["单选框_生成html=真", "单选框_生成txt=真"]), *common]

    def add_own_pictures(self, n):
        self.mine.mkdir(exist_ok=True)
        for _ in range(n):
            data = b"\xff\xd8\xff" + os.urandom(6000)
            (self.mine / f"自己的{hashlib.md5(data).hexdigest()[:6]}.jpg").write_bytes(data)

    def add_legacy_items(self, n):
        self.gif.mkdir(exist_ok=True)
        for _ in range(n):
            text = f"旧版本保存的段子，编号{random.randrange(10**9)}，内容足够长。".encode("gbk")
            scrambled = "".join(f"{b ^ 0x5A:02X}" for b in text) + LEGACY_TAG
            (self.gif / (hashlib.md5(text).hexdigest() + ".tx")).write_text(scrambled)


def check_invariants(run):
    """Every fault found in the run directory, as text."""
    faults = []
    for item in run.gif.iterdir() if run.gif.exists() else []:
        if item.name.startswith(".") or not item.is_file():
            continue
        data = item.read_bytes()
        if item.suffix == ".txt":
            if hashlib.md5(data).hexdigest() != item.stem:
                faults.append(f"text item {item.name} does not hold its key's text")
        elif item.suffix in (".gif", ".jpg", ".jpeg", ".png"):
            if not data.endswith(TRAILER[2]) or TRAILER[0] not in data or TRAILER[1] not in data:
                faults.append(f"picture {item.name} has no whole trailer")
                continue
            picture = data[:data.index(TRAILER[0])]
            caption = data[data.index(TRAILER[0]) + len(TRAILER[0]):data.index(TRAILER[1])]
            if item.stem not in (hashlib.md5(caption).hexdigest(), hashlib.md5(picture).hexdigest()):
                faults.append(f"picture {item.name} is named after neither its caption nor its bytes")
    for ledger in (run.path / "data").glob("*.ini"):
        try:
            text = ledger.read_bytes().decode("gbk")
        except UnicodeDecodeError:
            faults.append(f"ledger {ledger.name} is not GBK")
            continue
        for line in text.split("\r\n"):
            if line and not re.fullmatch(r"\[[^\]]*\]|[^=\[]*=.*|;.*", line):
                faults.append(f"ledger {ledger.name} has a broken line: {line[:60]!r}")
                break
    html = run.path / "html"
    for page in html.glob("*.html"):
        if not page.read_bytes().rstrip().endswith(b"</html>"):
            faults.append(f"article {page.name} is not whole")
    for folder in html.iterdir() if html.exists() else []:
        if folder.is_dir() and folder.name != "img" and not (folder / "内容.txt").exists():
            faults.append(f"article folder {folder.name} has no text")
    return faults


def temporaries(run):
    return [str(p.relative_to(run.path)) for p in run.path.rglob(TEMP_MARK + "*")]


def batch(args, run_dir, **kw):
    return subprocess.Popen([ARGS.batch, "--run-dir", str(run_dir), *args],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **kw)


def run_bounded(args, run_dir, seconds):
    """A whole run, stopped by SIGTERM after `seconds` (collection goes on while the
    catalogue holds new items): exit status and standard error."""
    proc = batch(args, run_dir)
    try:
        _, err = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.send_signal(signal.SIGTERM)
        _, err = proc.communicate(timeout=60)
        if proc.returncode == 130:
            return 0, err
    return proc.returncode, err


def kill_matrix(endpoint, root, kills):
    table = []
    for job in JOBS:
        run = RunDir(root / f"kill-{job}", endpoint)
        # Material for the jobs that work on the library.
        for mode in ("单选框_采集段子和gif=真", "单选框_采集段子=真"):
            run_bounded(["collect", "--items", "6", "--pace", "0", "--set", mode], run.path, 20)
        faults = 0
        for k in range(kills):
            proc = batch(run.job_args(job), run.path)
            time.sleep(random.uniform(0, 0.6))
            proc.send_signal(signal.SIGKILL)
            proc.wait(timeout=30)
            for fault in check_invariants(run):
                faults += 1
                print(f"  {job} kill {k + 1}: {fault}", file=sys.stderr)
        # The next whole run clears what the killed ones left.
        status, err = run_bounded(run.job_args(job), run.path, 20)
        left = temporaries(run)
        if status != 0:
            faults += 1
            print(f"  {job}: the run after the kills failed ({status}): {err.decode(errors='replace')}",
                  file=sys.stderr)
        if left:
            faults += 1
            print(f"  {job}: temporaries left after the next run: {left}", file=sys.stderr)
        faults += len(check_invariants(run))
        table.append((f"kill {job}", kills, faults))
    return table


def soak(endpoint, root, seconds):
    run = RunDir(root / "soak", endpoint)
    deadline = time.monotonic() + seconds
    crashes = 0
    runs = 0
    lock = threading.Lock()

    def loop(job):
        nonlocal crashes, runs
        while time.monotonic() < deadline:
            with lock:
                args = run.job_args(job)
            status, err = run_bounded(args, run.path, max(1.0, min(5.0, deadline - time.monotonic())))
            with lock:
                runs += 1
                if status not in (0, 1):
                    crashes += 1
                    print(f"  soak {job}: exit {status}: {err.decode(errors='replace')[-400:]}", file=sys.stderr)

    threads = [threading.Thread(target=loop, args=(job,)) for job in ("collect", "import", "screen", "generate")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    faults = check_invariants(run)
    for fault in faults:
        print(f"  soak: {fault}", file=sys.stderr)
    return [("soak", runs, crashes + len(faults))]


def service_under_hostile_clients(seconds):
    """Slow heads and silent connections from other loopback addresses, while a
    well-behaved client asks again and again: each answer within a second."""
    root = Path(tempfile.mkdtemp(prefix="stress-service-"))
    shutil.copytree(ARGS.catalogue, root / "catalogue")
    port = free_port()
    proc = subprocess.Popen([ARGS.service, "--root", str(root / "catalogue"), "--listen", f"127.0.0.1:{port}"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for_port(port, proc)
        hostile = []

        def connect(source):
            s = socket.socket()
            s.bind((source, 0))
            s.connect(("127.0.0.1", port))
            hostile.append(s)
            return s

        for _ in range(24):
            connect("127.0.0.2").send(b"G")
        for _ in range(64):
            try:
                connect("127.0.0.3")
            except OSError:
                pass
        slowest = 0.0
        answered = 0
        late = 0
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            for s in hostile[:24]:
                try:
                    s.send(b"E")
                except OSError:
                    pass
            began = time.monotonic()
            try:
                with urllib.request.urlopen(f"http://127.0.0.1:{port}/img/zhili/num.txt", timeout=5) as r:
                    r.read()
                answered += 1
            except OSError:
                late += 1
            took = time.monotonic() - began
            slowest = max(slowest, took)
            if took > 1.0:
                late += 1
            time.sleep(0.05)
        for s in hostile:
            s.close()
        alive = proc.poll() is None
        print(f"  service: {answered} answers, slowest {slowest * 1000:.0f} ms", file=sys.stderr)
        return [("service under slow clients", answered, late + (0 if alive else 1))]
    finally:
        proc.terminate()
        proc.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)


def main():
    random.seed(ARGS.seed)
    tmp = Path(tempfile.mkdtemp(prefix="quillary-stress-"))
    catalogue = tmp / "catalogue"
    shutil.copytree(ARGS.catalogue, catalogue)
    port = free_port()
    service = subprocess.Popen([ARGS.service, "--root", str(catalogue), "--listen", f"127.0.0.1:{port}",
                                "--connections", "512", "--per-client", "256"],
                               env={**os.environ, "QUILLARY_COLLECT_TOKEN": "stress"},
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    table = []
    try:
        wait_for_port(port, service)
        endpoint = f"http://127.0.0.1:{port}"
        table += kill_matrix(endpoint, tmp, ARGS.kills)
        table += soak(endpoint, tmp, ARGS.soak_seconds)
        table += service_under_hostile_clients(ARGS.service_seconds)
    finally:
        service.terminate()
        service.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)
    print(f"{'test':32} {'runs':>8} {'faults':>7}")
    for name, runs, faults in table:
        print(f"{name:32} {runs:>8} {faults:>7}")
    return 1 if any(faults for _, _, faults in table) else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for flag in ("--batch", "--service", "--catalogue"):
        parser.add_argument(flag, required=True)
    parser.add_argument("--kills", type=int, default=int(os.environ.get("KILLS", 50)))
    parser.add_argument("--soak-seconds", type=float, default=float(os.environ.get("SOAK_SECONDS", 600)))
    parser.add_argument("--service-seconds", type=float, default=float(os.environ.get("SERVICE_SECONDS", 60)))
    parser.add_argument("--seed", type=int, default=int(os.environ.get("STRESS_SEED", time.time())))
    ARGS = parser.parse_args()
    print(f"seed {ARGS.seed}", file=sys.stderr)
    sys.exit(main())
