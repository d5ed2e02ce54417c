#!/usr/bin/env python3
"""Kill matrix, soak and service load with the real programs on loopback.

Kill matrix: every job killed with SIGKILL at KILLS random moments, each kill followed by
a check of every invariant of the run directory, and after the next whole run of the
job no temporary is left. Publishing goes to a real SFTP server on loopback when sshd is
installed. The usage counts are checked against the articles: exactly where the articles
show every key they used (HTML pages with local picture copies), as a lower bound where
they do not (text articles, pictures given as links). Soak: collection, import, screening and generation at once on
one run directory for SOAK_SECONDS, then the same checks and no crash. Service: slow and
silent clients against the material service while well-behaved requests must each be
answered within a second.

    stress_test.py --batch B --service S --catalogue DIR [--kills N] [--soak-seconds S]
                   [--service-seconds S] [--seed N]
"""
import argparse
import hashlib
import json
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
from collections import Counter
from html import unescape as unescape_html
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
from loopback import start_server  # noqa: E402

TEMP_MARK = ".~quillary-"
COMMIT_NOTE = Path("data") / ".~quillary-article-commit"  # a cut-short article commit
TRAILER = (b"morvandels", b"morvandelend", b"morvandelurl")
LEGACY_TAG = hashlib.md5(b"QuillaryText").hexdigest()[2:11].upper()
JOBS = ["collect", "import", "screen", "convert", "generate", "generate-text"]


class RunDir:
    def __init__(self, path, endpoint, exact_counts=True, site=None):
        self.path = Path(path)
        self.exact_counts = exact_counts
        self.site = site
        self.gif = self.path / "gif"
        self.mine = self.path / "mine"
        data = self.path / "data"
        data.mkdir(parents=True, exist_ok=True)
        (data / "setsoft.ini").write_bytes(
            f"[服务]\r\ncollectEndpoint={endpoint}\r\ncollectToken=stress\r\nlinkEndpoint={endpoint}\r\n"
            .encode("gbk"))

    def job_args(self, job, articles=3):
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
        if job == "publish":
            return ["publish", *self.site.settings(), *common]
        # Pictures copied beside the pages name their item, so that the usage counts can
        # be checked against the articles; the soak also writes text articles and links.
        form = "单选框_生成html=真" if self.exact_counts else random.choice(["单选框_生成html=真", "单选框_生成txt=真"])
        if job == "generate-text":
            form = "单选框_生成txt=真"
        links = "单选框_本地=真" if self.exact_counts else random.choice(["单选框_本地=真", "单选框_外链=真"])
        return ["generate", "--set", f"编辑框_文章数量={articles}", "--set", form, "--set", links, *common]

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
    # A text article's folder is made before its text is placed: in a commit cut short,
    # the next run finishes it (checked then).
    pending = (run.path / COMMIT_NOTE).exists()
    for folder in html.iterdir() if html.exists() and not pending else []:
        if folder.is_dir() and folder.name != "img" and not (folder / "内容.txt").exists():
            faults.append(f"article folder {folder.name} has no text")
    faults += check_counts(run)
    if run.site:
        faults += run.site.check(run)
    return faults


def ledger_counts(file):
    """The usage counts of a ledger ("KEY=N" lines of its one section), keys in lower case."""
    counts = Counter()
    if file.exists():
        for line in file.read_bytes().decode("gb18030").split("\r\n"):
            match = re.fullmatch(r"\s*([0-9a-fA-F]{32})\s*=\s*(\d+)\s*", line)
            if match:
                counts[match.group(1).lower()] = int(match.group(2))
    return counts


PICTURE_FRAGMENT = re.compile(r'<p><img class="img" data-index="0" data-src="([^"]*)"')
LOCAL_COPY = re.compile(r"img/([0-9a-fA-F]{32})_")
HINT_END = "</p> \r\n\r\n"
BODY_END = "\r\n\r\n</body>"


def article_uses(page):
    """The item keys an HTML article used: pictures by their local copy's name (None for
    a picture given as a link, whose key the page does not show), jokes by their text as
    counted (the paragraphs after the joke hint, pictures left out)."""
    text = page.read_bytes().decode("gb18030")
    pictures = []
    for source in PICTURE_FRAGMENT.findall(text):
        match = LOCAL_COPY.match(source)
        pictures.append(match.group(1).lower() if match else None)
    end = text.rfind(BODY_END)
    start = text.rfind(HINT_END, 0, end) + len(HINT_END)
    jokes = [hashlib.md5(unescape_html(p).encode("gb18030")).hexdigest()
             for p in re.findall(r"<p>(.*?)</p>\r\n", text[start:end], re.S) if not p.startswith("<img ")]
    return pictures, jokes


def check_counts(run):
    """The usage counts equal what the articles on disk used, key by key. Where an
    article does not show every key (a text article, a picture given as a link) only
    the lower bound holds: no article without its counts. A commit cut short (its note
    still there) is finished by the next run, and checked then."""
    data = run.path / "data"
    if (run.path / COMMIT_NOTE).exists():
        return []
    html_dir = run.path / "html"
    pictures, jokes = Counter(), Counter()
    exact = not any(f.is_dir() and f.name != "img" for f in html_dir.iterdir()) if html_dir.exists() else True
    for page in html_dir.glob("*.html"):
        used_pictures, used_jokes = article_uses(page)
        exact = exact and None not in used_pictures
        pictures.update(k for k in used_pictures if k)
        jokes.update(used_jokes)
    faults = []
    for name, used in (("gif.ini", pictures), ("duanzi.ini", jokes)):
        counts = ledger_counts(data / name)
        short = sorted(k for k in used if counts[k] < used[k])
        if short:
            faults.append(f"{name}: {len(short)} keys count fewer uses than the articles show, e.g. {short[0]}")
        if exact and counts != used:
            extra = sorted(k for k in counts if counts[k] != used[k])
            faults.append(f"{name}: {len(extra)} keys count other than the articles used, e.g. {extra[:1]}")
    return faults


class SftpSite:
    """The publishing target: a real OpenSSH server on loopback with a folder of its own
    (scripts/sftp-test-site), stopped with this script at the latest."""
    SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "sftp-test-site"

    @classmethod
    def available(cls):
        return cls.SCRIPT.exists() and (shutil.which("sshd") or Path("/usr/sbin/sshd").exists())

    def __init__(self, root):
        self.dir = root / "sftp-site"
        out = subprocess.run([str(self.SCRIPT), "start", str(self.dir), "--watch", str(os.getpid())],
                             capture_output=True, text=True, timeout=120, check=True).stdout
        self.values = dict(line.split("=", 1) for line in out.splitlines() if "=" in line)
        self.folder = Path(self.values["SFTP_FOLDER"]) / "site"
        self.folder.mkdir(parents=True, exist_ok=True)

    def stop(self):
        subprocess.run([str(self.SCRIPT), "stop", str(self.dir)], capture_output=True, timeout=60)

    def settings(self):
        v = self.values
        return ["--set", "单选框_发布到SFTP=真", "--set", "编辑框_SFTP主机=127.0.0.1",
                "--set", f"编辑框_SFTP端口={v['SFTP_PORT']}", "--set", f"编辑框_SFTP用户名={v['SFTP_USER']}",
                "--set", f"编辑框_SFTP私钥={v['SFTP_KEY']}", "--set", f"编辑框_SFTP目录={self.folder}"]

    def trust(self, run_dir):
        """Accepts the server's host key the way a user does (check-publish, key given back)."""
        r = subprocess.run([ARGS.batch, "--run-dir", str(run_dir), "check-publish", *self.settings(),
                            "--set", f"编辑框_SFTP主机指纹={self.values['SFTP_FINGERPRINT']}",
                            "--set", "选择框_接受主机密钥=真"], capture_output=True, timeout=60)
        if r.returncode != 0:
            raise RuntimeError(f"check-publish failed: {r.stdout.decode(errors='replace')}"
                               f"{r.stderr.decode(errors='replace')}")

    def check(self, run, finished=False):
        """Every page on the site is whole and one of the articles; every page and picture
        the ledger names is on the site as recorded. After a whole run also: every article
        is published as it is, and no upload's temporary is left."""
        faults = []
        ledger_file = run.path / "data" / "publish-ledger.json"
        try:
            ledger = json.loads(ledger_file.read_bytes()) if ledger_file.exists() else {}
        except ValueError as e:
            return [f"publish ledger does not parse: {e}"]
        local = {p.name: hashlib.md5(p.read_bytes()).hexdigest() for p in (run.path / "html").glob("*.html")}
        for page in self.folder.glob("*.html"):
            data = page.read_bytes()
            if not data.rstrip().endswith(b"</html>") or hashlib.md5(data).hexdigest() not in local.values():
                faults.append(f"published page {page.name} is not whole or not an article")
        records = ledger.get("articles", []) + ledger.get("media", [])
        for record in records:
            remote = Path(record.get("remoteId", ""))
            if not remote.is_file() or hashlib.md5(remote.read_bytes()).hexdigest() != record.get("hash"):
                faults.append(f"publish ledger names {remote.name}, which the site does not hold as recorded")
        if finished:
            published = {r.get("file"): r.get("hash") for r in ledger.get("articles", [])}
            for name, digest in local.items():
                if published.get(name) != digest:
                    faults.append(f"article {name} is not published as it is")
            left = [p.name for p in self.folder.rglob(".quillary-*")]
            if left:
                faults.append(f"upload temporaries left on the site: {left}")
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


def publishing_present():
    """quillary-batch publishes, and a real target can run here."""
    usage = subprocess.run([ARGS.batch, "--help"], capture_output=True, timeout=30).stdout.decode(errors="replace")
    return "publish" in usage and SftpSite.available()


def kill_matrix(endpoint, root, kills):
    table = []
    jobs = JOBS + (["publish"] if publishing_present() else [])
    for job in jobs:
        site = SftpSite(root) if job == "publish" else None
        try:
            table.append(kill_job(job, RunDir(root / f"kill-{job}", endpoint, site=site), kills))
        finally:
            if site:
                site.stop()
    return table


def kill_job(job, run, kills):
    # Material for the jobs that work on the library.
    for mode in ("单选框_采集段子和gif=真", "单选框_采集段子=真"):
        run_bounded(["collect", "--items", "6", "--pace", "0", "--set", mode], run.path, 20)
    if run.site:
        run.site.trust(run.path)
    faults = 0
    for k in range(kills):
        if run.site:  # a new article to publish
            run_bounded(run.job_args("generate", articles=1), run.path, 20)
        proc = batch(run.job_args(job), run.path)
        time.sleep(random.uniform(0, 0.6))
        proc.send_signal(signal.SIGKILL)
        proc.wait(timeout=30)
        for fault in check_invariants(run):
            faults += 1
            print(f"  {job} kill {k + 1}: {fault}", file=sys.stderr)
    # The next whole run clears what the killed ones left (publishing: all that piled up).
    status, err = run_bounded(run.job_args(job), run.path, 300 if run.site else 20)
    left = temporaries(run)
    if status != 0:
        faults += 1
        print(f"  {job}: the run after the kills failed ({status}): {err.decode(errors='replace')}",
              file=sys.stderr)
    if left:
        faults += 1
        print(f"  {job}: temporaries left after the next run: {left}", file=sys.stderr)
    final = check_invariants(run) + (run.site.check(run, finished=True) if run.site else [])
    for fault in final:
        print(f"  {job} after the next run: {fault}", file=sys.stderr)
    faults += len(final)
    if run.site:
        print(f"  publish: {len(list(run.site.folder.glob('*.html')))} pages on the site", file=sys.stderr)
    return (f"kill {job}", kills, faults)


def soak(endpoint, root, seconds):
    run = RunDir(root / "soak", endpoint, exact_counts=False)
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
    proc, port = start_server([ARGS.service, "--root", str(root / "catalogue"), "--listen", "127.0.0.1:0"])
    try:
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
    service, port = start_server([ARGS.service, "--root", str(catalogue), "--listen", "127.0.0.1:0",
                                  "--connections", "512", "--per-client", "256"],
                                 env={**os.environ, "QUILLARY_COLLECT_TOKEN": "stress"})
    table = []
    try:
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
