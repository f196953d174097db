#!/usr/bin/env bash
# Peak memory of `quenna-cli prepare` for long playlists: a local server (127.0.0.1) answers an
# embed address with a redirect to a media playlist of one of two shapes; the figure is the peak
# resident size beyond the idle footprint of a command that does nothing (`map-error`), the
# reference is the playlist's size, and the ratio is figure / reference.
#   blocks:N  N segments, 90 content (short relative addresses) then a break of 10 ads on another
#             host, each break between two discontinuity markers
#   ads:N     N content segments whose relative addresses carry a long signed query (a 40-character
#             base64 token, percent-encoded, and an expiry), one ad on another host between two
#             markers after every tenth
# A bare N means blocks:N; the segments column counts every media segment of the playlist.
# Usage: bench/prepare_memory.sh [[SHAPE:]N...]
#        (default blocks:20000 blocks:100000 ads:20000 ads:100000; uses build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/release/tools/quenna-cli/quenna-cli
[ -x "$cli" ] || scripts/build release >/dev/null
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(blocks:20000 blocks:100000 ads:20000 ads:100000)

work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

cat >"$work/server.py" <<'PY'
import base64, hashlib, http.server
playlists = {}

def blocks(n):
    lines = []
    content = ad = 0
    while content + ad < n:
        for _ in range(90):
            if content + ad < n: lines += ['#EXTINF:4.000,', 'seg_%d.ts?t=abc' % content]; content += 1
        lines.append('#EXT-X-DISCONTINUITY')
        for _ in range(10):
            if content + ad < n: lines += ['#EXTINF:3.000,', 'https://ads.example.net/creative/77/ad_%d.ts' % ad]; ad += 1
        lines.append('#EXT-X-DISCONTINUITY')
    return lines

def ads(n):
    lines = []
    for i in range(n):
        # A signed address as a CDN hands it out: a base64 token (its "+" and "/" percent-encoded)
        # and an expiry, different for each segment.
        token = base64.b64encode(hashlib.sha256(b'segment %d' % i).digest()).decode()[:40]
        token = token.replace('+', '%2B').replace('/', '%2F')
        lines += ['#EXTINF:4.000,', 'seg_%d.ts?token=%s&expires=%d' % (i, token, 1767225600 + i * 4)]
        if i % 10 == 9:
            lines += ['#EXT-X-DISCONTINUITY', '#EXTINF:3.000,',
                      'https://ads.example.net/creative/77/ad_%d.ts' % (i // 10), '#EXT-X-DISCONTINUITY']
    return lines

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        parts = self.path.strip('/').split('/')
        if parts[0] == 'e':                      # /e/embed/SHAPE_N.m3u8 -> /p/SHAPE_N/index.m3u8
            name = parts[2].split('.')[0]
            self.send_response(302); self.send_header('Location', '/p/%s/index.m3u8' % name)
            self.send_header('Content-Length', '0'); self.end_headers(); return
        name = parts[1]
        body = playlists.get(name)
        if body is None:
            shape, n = name.split('_')
            lines = ['#EXTM3U', '#EXT-X-VERSION:3', '#EXT-X-TARGETDURATION:4', '#EXT-X-MEDIA-SEQUENCE:0']
            lines += (ads if shape == 'ads' else blocks)(int(n))
            lines.append('#EXT-X-ENDLIST')
            body = playlists[name] = '\n'.join(lines).encode()
        self.send_response(200); self.send_header('Content-Type', 'application/vnd.apple.mpegurl')
        self.send_header('Content-Length', str(len(body))); self.end_headers(); self.wfile.write(body)
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$work/server.py" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache TMPDIR=$work
# Median peak resident size in KiB of five runs: a single run's peak moves by a MiB or two with
# its threads' timing, as much as the figure itself at 20,000 segments.
peak_kb() {
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 || true
    cat "$work/rss"
  done | sort -n | sed -n 3p
}
idle=$(peak_kb "$cli" map-error x)
echo "idle footprint (map-error): $((idle / 1024)) MiB peak RSS"
printf '%-7s %10s %14s %16s %14s %8s\n' shape segments "playlist" "prepare peak" "beyond idle" ratio
for arg in "${sizes[@]}"; do
  shape=blocks n=$arg
  [[ $arg == *:* ]] && shape=${arg%%:*} n=${arg#*:}
  case $shape in blocks | ads) ;; *) echo "unknown shape: $shape" >&2; exit 2 ;; esac
  name=${shape}_$n
  curl -s "http://127.0.0.1:$port/p/$name/index.m3u8" >"$work/playlist"
  bytes=$(wc -c <"$work/playlist")
  segments=$(grep -c '^#EXTINF' "$work/playlist")
  "$cli" prepare "http://127.0.0.1:$port/e/embed/$name.m3u8" | grep -q "\"isLocal\":true" || echo "prepare did not write a local playlist for $arg" >&2
  peak=$(peak_kb "$cli" prepare "http://127.0.0.1:$port/e/embed/$name.m3u8")
  beyond=$((peak - idle))
  awk -v s="$shape" -v n="$segments" -v b="$bytes" -v p="$peak" -v d="$beyond" 'BEGIN {
    printf "%-7s %10d %10.2f MiB %12.2f MiB %10.2f MiB %8.2f\n", s, n, b / 1048576, p / 1024, d / 1024, d * 1024 / b }'
done
