#!/usr/bin/env python3
"""Makes a material library for the screening benchmark.

make-library.py OUT [--texts N] [--pictures N] [--picture-kb K | --picture-bytes B]
                    [--hit-rate R]

Writes OUT/gif with N joke texts (GBK, name = MD5 of the bytes + ".txt") and N
captioned pictures (K KB, or B bytes, of random bytes + trailer, name = MD5 of the
caption + ".gif"), and the default block words as OUT/words.utf8 and OUT/words.gbk.
About a fraction R of the texts and captions hold one blocked word.

The library of 1,000,000 items takes small pictures, e.g.
  make-library.py OUT --texts 500000 --pictures 500000 --picture-bytes 512
(about 4 GB on a file system of 4 KB blocks; remove it after measuring).
"""
import argparse
import hashlib
import os
import random

WORDS = ["微信", "QQ", "公众号", "天天趣图", "更多精彩"]
POOL = ("今天天气很好我们去公园散步看见一只猫在树上睡觉小明问爸爸为什么天是蓝的"
        "老师说同学们要好好学习妈妈做饭哥哥上班弟弟写作业朋友打电话来约我吃饭"
        "电视里正在播放新闻外面下雨了路上的行人都打着伞跑得飞快真是太有意思了")
PUNCT = "，。！？"


def sentence(rng, lo, hi):
    n = rng.randint(lo, hi)
    chars = [rng.choice(POOL) if rng.random() > 0.08 else rng.choice(PUNCT) for _ in range(n)]
    return "".join(chars)


def with_word(rng, text, rate):
    if rng.random() < rate:
        pos = rng.randint(0, len(text))
        return text[:pos] + rng.choice(WORDS) + text[pos:]
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--texts", type=int, default=20000)
    ap.add_argument("--pictures", type=int, default=20000)
    ap.add_argument("--picture-kb", type=int, default=50)
    ap.add_argument("--picture-bytes", type=int, default=None)
    ap.add_argument("--hit-rate", type=float, default=0.005)
    args = ap.parse_args()
    rng = random.Random(7)
    gif = os.path.join(args.out, "gif")
    os.makedirs(gif, exist_ok=True)
    for i in range(args.texts):
        text = with_word(rng, "%d、" % i + sentence(rng, 40, 250), args.hit_rate)
        data = text.encode("gbk")
        with open(os.path.join(gif, hashlib.md5(data).hexdigest() + ".txt"), "wb") as f:
            f.write(data)
    size = args.picture_bytes if args.picture_bytes is not None else args.picture_kb * 1024
    size = max(size, 6)
    for i in range(args.pictures):
        caption = with_word(rng, "图%d：" % i + sentence(rng, 6, 30), args.hit_rate).encode("gbk")
        body = b"GIF89a" + os.urandom(size - 6)
        link = ("http://127.0.0.1:9001/pictures/%d.gif" % i).encode()
        item = body + b"morvandels" + caption + b"morvandelend" + link + b"morvandelurl"
        with open(os.path.join(gif, hashlib.md5(caption).hexdigest() + ".gif"), "wb") as f:
            f.write(item)
    with open(os.path.join(args.out, "words.utf8"), "w", encoding="utf-8") as f:
        f.write("\n".join(WORDS) + "\n")
    with open(os.path.join(args.out, "words.gbk"), "wb") as f:
        f.write(("\n".join(WORDS) + "\n").encode("gbk"))


if __name__ == "__main__":
    main()
