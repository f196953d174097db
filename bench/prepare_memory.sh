#!/usr/bin/env bash
# Peak memory of `quenna-cli prepare` for long playlists: a local server (127.0.0.1) answers an
# embed address with a redirect to a media playlist of N segments (10 % ads on another host); the
# figure is the peak resident size beyond the idle footprint of a command that does nothing
# (`map-error`), the reference is the playlist's size, and the ratio is figure / reference.
# Usage: bench/prepare_memory.sh [SEGMENTS...]   (default 20000 100000; uses build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/release/tools/quenna-cli/quenna-cli
[ -x "$cli" ] || scripts/build release >/dev/null
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(20000 100000)

work=$(mktemp -d)
server_pid=
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

cat >"$work/server.py" <<'PY'
import http.server, sys
segments = {}
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def do_GET(self):
        parts = self.path.strip('/').split('/')
        if parts[0] == 'e':                      # /e/embed/N.m3u8 -> /p/N/index.m3u8
            n = parts[2].split('.')[0]
            self.send_response(302); self.send_header('Location', '/p/%s/index.m3u8' % n)
            self.send_header('Content-Length', '0'); self.end_headers(); return
        n = int(parts[1])
        body = segments.get(n)
        if body is None:
            lines = ['#EXTM3U', '#EXT-X-VERSION:3', '#EXT-X-TARGETDURATION:4', '#EXT-X-MEDIA-SEQUENCE:0']
            content = ad = 0
            while content + ad < n:
                for _ in range(90):
                    if content + ad < n: lines += ['#EXTINF:4.000,', 'seg_%d.ts?t=abc' % content]; content += 1
                lines.append('#EXT-X-DISCONTINUITY')
                for _ in range(10):
                    if content + ad < n: lines += ['#EXTINF:3.000,', 'https://ads.example.net/creative/77/ad_%d.ts' % ad]; ad += 1
                lines.append('#EXT-X-DISCONTINUITY')
            lines.append('#EXT-X-ENDLIST')
            body = segments[n] = '\n'.join(lines).encode()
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
printf '%-10s %14s %16s %14s %8s\n' segments "playlist" "prepare peak" "beyond idle" ratio
for n in "${sizes[@]}"; do
  bytes=$(curl -s "http://127.0.0.1:$port/p/$n/index.m3u8" | wc -c)
  "$cli" prepare "http://127.0.0.1:$port/e/embed/$n.m3u8" | grep -q "\"isLocal\":true" || echo "prepare did not write a local playlist for $n" >&2
  peak=$(peak_kb "$cli" prepare "http://127.0.0.1:$port/e/embed/$n.m3u8")
  beyond=$((peak - idle))
  awk -v n="$n" -v b="$bytes" -v p="$peak" -v d="$beyond" 'BEGIN {
    printf "%-10d %11.2f MiB %13.2f MiB %11.2f MiB %8.2f\n", n, b / 1048576, p / 1024, d / 1024, d * 1024 / b }'
done
