#!/usr/bin/env python3
"""End-to-end: quillary-batch against the real material service and the translation
fake on loopback, each test in a fresh run directory. Checks what lands on disk."""
import argparse
import hashlib
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "common"))
from loopback import start_server  # noqa: E402

ARGS = None
TRAILER_END = b"morvandelurl"
TEMP_MARK = ".~quillary-"


def write_services(run_dir, **values):
    """The run directory's section "服务", as the window would keep it (GBK, CR LF)."""
    data = Path(run_dir) / "data"
    data.mkdir(parents=True, exist_ok=True)
    lines = ["[服务]"] + [f"{k}={v}" for k, v in values.items()]
    (data / "setsoft.ini").write_bytes(("\r\n".join(lines) + "\r\n").encode("gbk"))


def no_temporaries(folder):
    return [p.name for p in Path(folder).rglob("*") if p.name.startswith(TEMP_MARK)]


class Programs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="quillary-e2e-")
        root = Path(cls.tmp.name)
        # The service writes uploads below its root: give it a copy of the demo catalogue.
        cls.catalogue = root / "catalogue"
        subprocess.run(["cp", "-r", ARGS.catalogue, str(cls.catalogue)], check=True)
        cls.token = "e2e-token"
        # Secrets from a file and from the environment, never on a command line.
        (root / "token").write_text(cls.token + "\n")
        cls.service, cls.port = start_server(
            [ARGS.service, "--root", str(cls.catalogue), "--listen", "127.0.0.1:0",
             "--token-file", str(root / "token")])
        cls.appid, cls.key = "e2e-app", "e2e-secret"
        cls.translator, cls.tport = start_server(
            [ARGS.translator, "--listen", "127.0.0.1:0", "--appid", cls.appid],
            env={**os.environ, "QUILLARY_FAKE_KEY": cls.key})

    @classmethod
    def tearDownClass(cls):
        for proc in (cls.service, cls.translator):
            proc.terminate()
            proc.wait(timeout=10)
        cls.tmp.cleanup()

    def setUp(self):
        self.run_dir = Path(tempfile.mkdtemp(prefix="run-", dir=self.tmp.name))
        base = f"http://127.0.0.1:{self.port}"
        write_services(self.run_dir, collectEndpoint=base, collectToken=self.token, linkEndpoint=base,
                       translateEndpoint=f"http://127.0.0.1:{self.tport}")
        self.gif = self.run_dir / "gif"

    def batch(self, *args, input=None, timeout=120):
        return subprocess.run([ARGS.batch, "--run-dir", str(self.run_dir), *args], input=input,
                              capture_output=True, timeout=timeout)

    def collect(self, jokes=20, pictures=6):
        """The demo catalogue holds 32 jokes and 10 pictures: ask for fewer distinct ones."""
        for mode, items in (("单选框_采集段子=真", jokes), ("单选框_采集段子和gif=真", pictures)):
            r = self.batch("collect", "--items", str(items), "--pace", "0", "--set", mode)
            self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))

    def test_collect_stores_items_with_trailers(self):
        self.collect(jokes=20, pictures=6)
        files = [p for p in self.gif.iterdir() if p.is_file()]
        self.assertEqual(len(files), 26)
        self.assertEqual(no_temporaries(self.gif), [])
        texts = [p for p in files if p.suffix == ".txt"]
        pictures = [p for p in files if p.suffix != ".txt"]
        self.assertTrue(texts and pictures, [p.name for p in files])
        for p in texts:
            data = p.read_bytes()
            self.assertGreaterEqual(len(data), 20)
            self.assertEqual(p.stem, hashlib.md5(data).hexdigest())  # named by its GBK bytes
            data.decode("gbk")
        for p in pictures:
            data = p.read_bytes()
            self.assertTrue(data.endswith(TRAILER_END), p.name)
            caption = data[data.index(b"morvandels") + 10:data.index(b"morvandelend")]
            self.assertEqual(p.stem, hashlib.md5(caption).hexdigest())
            self.assertIn(f"127.0.0.1:{self.port}".encode(), data[data.index(b"morvandelend"):])

    def test_generate_html_and_text_articles(self):
        self.collect()
        html = self.run_dir / "html"
        r = self.batch("generate", "--pace", "0", "--set", "编辑框_文章数量=3", "--set", "单选框_生成html=真")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        pages = sorted(html.glob("*.html"))
        self.assertEqual(len(pages), 3, [p.name for p in html.iterdir()])
        for page in pages:
            text = page.read_bytes().decode("gbk")
            self.assertIn("<html", text)
            self.assertIn("</html>", text)
        ledgers = [self.run_dir / "data" / "gif.ini", self.run_dir / "data" / "duanzi.ini"]
        self.assertTrue(any(l.exists() and "使用次数" in l.read_bytes().decode("gbk") for l in ledgers))

        r = self.batch("generate", "--pace", "0", "--set", "编辑框_文章数量=3", "--set", "单选框_生成txt=真",
                       "--set", "单选框_UTF8=真")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        folders = [p for p in html.iterdir() if p.is_dir() and p.name != "img"]
        self.assertEqual(len(folders), 3, [p.name for p in html.iterdir()])
        for folder in folders:
            content = (folder / "内容.txt").read_bytes().decode("utf-8")  # strict: no byte-order mark
            self.assertFalse(content.startswith("\ufeff"))
            self.assertNotIn("<p", content)
        self.assertEqual(no_temporaries(html), [])

    def test_temporaries_of_killed_runs_are_removed_by_the_next_run(self):
        """What a run killed while writing left in the run directory, the library and
        beside the ledgers (the near-duplicate index) is gone after the next collection."""
        writer = subprocess.Popen(["true"])
        writer.wait()  # its process id now names no process
        left = [folder / f".~quillary-{writer.pid}-0000000000000001000{n}.part"
                for n, folder in enumerate((self.run_dir, self.gif, self.run_dir / "data"))]
        for file in left:
            file.parent.mkdir(parents=True, exist_ok=True)
            file.write_bytes(b"")
            os.utime(file, (time.time() - 3600,) * 2)
        self.collect(jokes=2, pictures=1)
        self.assertEqual([str(f.relative_to(self.run_dir)) for f in left if f.exists()], [])

    def test_screen_removes_items_with_a_blocked_word(self):
        self.collect()
        texts = {p: p.read_bytes().decode("gbk") for p in self.gif.glob("*.txt")}
        self.assertGreater(len(texts), 1)
        # A word that some collected jokes hold and others do not.
        word = next((t[i:i + 2] for t in texts.values() for i in range(len(t) - 1)
                     if t[i:i + 2].strip() and 0 < sum(t[i:i + 2] in u for u in texts.values()) < len(texts)),
                    None)
        self.assertIsNotNone(word)
        r = self.batch("screen", "--set", f"编辑框_段子屏蔽词={word}")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        for p, t in texts.items():
            self.assertEqual(p.exists(), word not in t, p.name)
        self.assertIn("段子处理，任务完成", r.stdout.decode())

    def test_dedupe_removes_a_near_copy_and_says_which_it_copied(self):
        self.gif.mkdir(parents=True, exist_ok=True)
        joke = "小王去面试，经理问他有什么特长，小王说我特别能坚持，经理说那你在门口等三个小时吧。"
        copy = joke.replace("，", " ") + "哈哈哈"
        paths = []
        for text in (joke, copy):
            data = text.encode("gbk")
            path = self.gif / (hashlib.md5(data).hexdigest() + ".txt")
            path.write_bytes(data)
            paths.append(path)
        os.utime(paths[0], (1_000_000_000, 1_000_000_000))  # the older one stays
        r = self.batch("dedupe", "--set", f"编辑框_段子目录={self.gif}")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        self.assertTrue(paths[0].exists())
        self.assertFalse(paths[1].exists())
        self.assertIn(f"近似重复，已删除：{paths[1]}  近似于：{paths[0]}", r.stdout.decode())

    def test_import_uploads_pictures(self):
        source = self.run_dir / "mine"
        source.mkdir()
        pictures = {}
        demo = Path(ARGS.catalogue) / "pictures"
        for n, (demo_name, ext) in enumerate((("傍晚的天空像橘子汽水.jpg", "jpg"), ("像素小猫在发呆.png", "png"),
                                               ("棋盘格也能很好看.jpg", "jpeg"))):  # the import takes "*.*g"
            data = (demo / demo_name).read_bytes()
            name = f"我的图片{n}.{ext}"
            (source / name).write_bytes(data)
            pictures[name] = data
        (source / "small.png").write_bytes(b"x" * 1000)  # too small to import
        r = self.batch("import", "--pace", "0", "--set", f"编辑框_gif本地目录={source}",
                       "--set", "选择框_自动删除本地图片=真")
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        items = sorted(self.gif.glob("*.jpg"))
        self.assertEqual(len(items), len(pictures))
        for item in items:
            stored = item.read_bytes()
            picture = stored[:stored.index(b"morvandels")]
            # Stored under the key of the picture as stored (its metadata removed).
            self.assertEqual(item.name, hashlib.md5(picture).hexdigest() + ".jpg")
            link = stored[stored.index(b"morvandelend") + 12:-len(TRAILER_END)].decode()
            self.assertTrue(link.startswith(f"http://127.0.0.1:{self.port}/"), link)
        for name in pictures:
            self.assertFalse((source / name).exists())
        self.assertTrue((source / "small.png").exists())

    def test_rewrite_through_the_translation_fake(self):
        creds = ["--set", f"编辑框_appid={self.appid}", "--set", f"编辑框_密钥={self.key}"]
        self.assertEqual(self.batch("check-credentials", *creds).returncode, 0)
        wrong = ["--set", f"编辑框_appid={self.appid}", "--set", "编辑框_密钥=wrong"]
        self.assertEqual(self.batch("check-credentials", *wrong).returncode, 1)
        text = "今天天气很好，我们一起去公园散步吧。\n"
        r = self.batch("rewrite", *creds, input=text.encode())
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        out = r.stdout.decode()
        self.assertTrue(out.strip(), r.stderr.decode(errors="replace"))
        self.assertNotEqual(out.strip(), text.strip())

    def test_rewrite_stopped_by_a_signal_prints_what_was_rewritten(self):
        creds = ["--set", f"编辑框_appid={self.appid}", "--set", f"编辑框_密钥={self.key}"]
        text = "".join(f"第{i}段：今天天气很好，我们一起去公园散步吧。\n" for i in range(1, 30))
        proc = subprocess.Popen([ARGS.batch, "--run-dir", str(self.run_dir), "rewrite", *creds],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        proc.stdin.write(text.encode())
        proc.stdin.close()
        # Progress goes to standard error: stop once the second paragraph is under way.
        for line in proc.stderr:
            if "正在处理第2段".encode() in line:
                break
        proc.send_signal(signal.SIGTERM)
        out = proc.stdout.read().decode()
        self.assertEqual(proc.wait(timeout=10), 130)
        lines = out.splitlines()
        self.assertTrue(2 <= len(lines) < 29, out)
        self.assertTrue(all(line.strip() for line in lines), out)

    def stop_midway(self, args, ready):
        proc = subprocess.Popen([ARGS.batch, "--run-dir", str(self.run_dir), *args],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 60
        while not ready() and time.monotonic() < deadline and proc.poll() is None:
            time.sleep(0.05)
        self.assertIsNone(proc.poll(), "ended before it could be stopped")
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(timeout=10), 130)

    def test_sigterm_leaves_no_partial_file(self):
        # Collection pauses 2 s after each item: stop it in the middle.
        self.stop_midway(["collect", "--set", "单选框_采集段子和gif=真"],
                         lambda: self.gif.exists() and len(list(self.gif.iterdir())) >= 2)
        self.assertEqual(no_temporaries(self.gif), [])
        for p in self.gif.iterdir():
            if p.suffix != ".txt":
                self.assertTrue(p.read_bytes().endswith(TRAILER_END), p.name)

        self.collect()
        html = self.run_dir / "html"
        self.stop_midway(["generate", "--set", "编辑框_文章数量=50", "--set", "单选框_生成html=真"],
                         lambda: any(html.glob("*.html")))
        self.assertEqual(no_temporaries(html), [])
        pages = list(html.glob("*.html"))
        self.assertTrue(0 < len(pages) < 50)
        for page in pages:
            self.assertIn("</html>", page.read_bytes().decode("gbk"))

    def test_settings_it_cannot_work_with_are_told_at_once(self):
        base = f"http://127.0.0.1:{self.port}"
        cases = [
            ({"collectEndpoint": "file:///etc"}, ["collect"], "collectEndpoint"),
            ({"collectEndpoint": base, "linkEndpoint": "ftp://127.0.0.1"}, ["import"], "linkEndpoint"),
            ({"collectEndpoint": base}, ["generate", "--set", "编辑框_文章数量=99999999999999999999"],
             "编辑框_文章数量"),
        ]
        for services, args, named in cases:
            write_services(self.run_dir, **services)
            r = self.batch(*args, "--pace", "0", timeout=20)
            self.assertEqual(r.returncode, 2, r.stderr.decode(errors="replace"))
            self.assertIn(named, r.stderr.decode(errors="replace"))

    def test_plain_secrets_are_protected_by_the_batch_program_too(self):
        settings = self.run_dir / "data" / "setsoft.ini"
        settings.write_bytes(settings.read_bytes() + "accessCredential=plain-km-7\r\n[编辑框]\r\n编辑框_密钥=plain-key-9\r\n"
                             .encode("gbk"))
        home = self.run_dir / "home"  # the protection key is made in the user's home
        home.mkdir()
        r = subprocess.run([ARGS.batch, "--run-dir", str(self.run_dir), "generate", "--set", "编辑框_文章数量=0"],
                           capture_output=True, timeout=60,
                           env={**os.environ, "HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config")})
        self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
        stored = settings.read_bytes().decode("gbk")
        self.assertNotIn("plain-km-7", stored)
        self.assertNotIn("plain-key-9", stored)
        self.assertEqual(stored.count("qenc1:"), 2)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for flag in ("--batch", "--service", "--translator", "--catalogue"):
        parser.add_argument(flag, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v", *rest])
