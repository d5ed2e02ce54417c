#!/usr/bin/env bash
# Time to publish 20 articles with 3 pictures each (60 distinct GIFs) to a local
# WordPress (scripts/wordpress-test-site), through `quillary-batch publish`, side by
# side with the bare REST calls the same work needs, made with curl (the floor set
# by WordPress and PHP's server themselves).
#   bench/publish-wordpress.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
batch="$build/tools/batch/quillary-batch"
[ -x "$batch" ] || { echo "no $batch: build first" >&2; exit 1; }
work=$(mktemp -d)
site="$work/site"
trap '"$here/scripts/wordpress-test-site" stop "$site" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

eval "$("$here/scripts/wordpress-test-site" start "$site" --watch $$ | sed 's/^/export /')"

# 20 articles as generation writes them: GBK pages, pictures in html/img.
make_articles() {  # make_articles RUN_DIR SEED
  python3 - "$1" "$2" <<'PY'
import os, sys
run, seed = sys.argv[1], sys.argv[2]
img = os.path.join(run, "html", "img")
os.makedirs(img, exist_ok=True)
head = b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
tail = b"\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b"
for a in range(20):
    blocks = []
    for p in range(3):
        name = f"{seed}_{a}_{p}.gif"
        note = f"picture {seed} {a} {p} ".encode() * 400   # about 8 KB each
        body = b"".join(b"\x21\xfe" + bytes([len(note[i:i+255])]) + note[i:i+255] + b"\x00"
                        for i in range(0, len(note), 255))
        open(os.path.join(img, name), "wb").write(head + body + tail)
        blocks.append(f'<p>第{p+1}张图的说明</p><p><img src="img/{name}" /></p>')
    title = f"测速文章{seed}-{a}"
    page = (f'<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312" />'
            f'<title>{title}</title></head><body><div>{title}</div>{"".join(blocks)}'
            f'<p>搞笑段子</p><p>一个段子。</p></body></html>')
    open(os.path.join(run, "html", title + ".html"), "wb").write(page.encode("gbk"))
PY
}

run="$work/run"
make_articles "$run" q
start=$EPOCHREALTIME
"$batch" --run-dir "$run" publish --set 编辑框_WP网址="$WP_URL" --set 编辑框_WP用户名="$WP_USER" \
  --set 编辑框_WP应用密码="$WP_APP_PASSWORD" --set 单选框_WP立即发布=真 >"$work/publish.log"
quillary=$(python3 -c "print($EPOCHREALTIME - $start)")
published=$(grep -c '已发布：' "$work/publish.log" || true)

# The same work as bare REST calls: 60 media uploads, then 20 posts.
make_articles "$work/curl" c
auth="$WP_USER:$WP_APP_PASSWORD"
start=$EPOCHREALTIME
for a in $(seq 0 19); do
  featured=""
  for p in 0 1 2; do
    name="c_${a}_${p}.gif"
    id=$(curl -sS -u "$auth" -H "Content-Type: image/gif" -H "Content-Disposition: attachment; filename=\"$name\"" \
      --data-binary "@$work/curl/html/img/$name" "$WP_URL/wp-json/wp/v2/media" | python3 -c 'import json,sys; print(json.load(sys.stdin)["id"])')
    featured=${featured:-$id}
  done
  curl -sS -o /dev/null -u "$auth" -H "Content-Type: application/json" \
    -d "{\"title\":\"curl $a\",\"content\":\"<p>x</p>\",\"status\":\"publish\",\"featured_media\":$featured}" \
    "$WP_URL/wp-json/wp/v2/posts"
done
bare=$(python3 -c "print($EPOCHREALTIME - $start)")

printf 'published by quillary-batch: %s of 20 articles (60 pictures) in %.1f s\n' "$published" "$quillary"
printf 'bare curl REST calls, same work:            %.1f s\n' "$bare"
printf 'ratio quillary / bare curl:                 %.2f\n' "$(python3 -c "print($quillary / $bare)")"
