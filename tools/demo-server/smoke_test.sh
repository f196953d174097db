#!/usr/bin/env bash
# Smoke test of demo-server: starts it on a port base of its own choice with a fresh media
# directory, checks the main replies and the fault switches, and prints
# "N passed, N failed". Usage: smoke_test.sh [path/to/demo-server]
set -u

BIN=${1:-"$(dirname "$0")/../../build-demo/demo-server"}
[ -x "$BIN" ] || { echo "demo-server binary not found: $BIN"; echo "0 passed, 1 failed"; exit 1; }

TMP=$(mktemp -d)
LOG="$TMP/server.log"
SERVER_PID=""
cleanup() {
    if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; fi
    rm -rf "$TMP"
}
trap cleanup EXIT

pass=0
fail=0
check() { # name, command...
    local name=$1; shift
    if "$@" >/dev/null 2>&1; then pass=$((pass + 1)); echo "ok   $name"
    else fail=$((fail + 1)); echo "FAIL $name"; fi
}

# The server picks and binds its ports itself and then prints its ready line.
READY="$TMP/ready"
INSTANCE="smoke-$$-$RANDOM"
"$BIN" --port-base 0 --instance "$INSTANCE" --media-dir "$TMP/media" >"$READY" 2>"$LOG" &
SERVER_PID=$!
for _ in $(seq 1 480); do
    grep -q '"ready":true' "$READY" && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.5
done
line=$(head -n 1 "$READY")
BASE=$(sed -n 's/^{"ready":true,"portBase":\([0-9]*\),.*/\1/p' <<<"$line")
if [ -z "$BASE" ]; then
    echo "server did not start"; tail -5 "$LOG"; echo "0 passed, 1 failed"; exit 1
fi
echo "demo-server on port base $BASE"

H=http://127.0.0.1
ADMIN="$H:$BASE/__admin"
NODE="$H:$((BASE + 10))/api/provide/"
MEDIA_HOST="$H:$((BASE + 90))"
get() { curl -s -m 5 "$@"; }
has() { grep -q -- "$2" <<<"$1"; }
status() { curl -s -m 5 -o /dev/null -w '%{http_code}' "$@"; }
millis() { curl -s -m 5 -o /dev/null -w '%{time_total}' "$@" | awk '{ printf "%d", $1 * 1000 }'; }

check "ready line" test "$line" = \
    "{\"ready\":true,\"portBase\":$BASE,\"pid\":$SERVER_PID,\"instance\":\"$INSTANCE\"}"
state=$(get "$ADMIN/state")
check "state names the process" has "$state" "\"pid\": $SERVER_PID,"
check "state names the instance" has "$state" "\"instance\": \"$INSTANCE\""
# Its ports are its own: a second server on the same base does not start.
timeout 30 "$BIN" --port-base "$BASE" --media-dir "$TMP/media" --quiet >"$TMP/second.out" 2>"$TMP/second.log"
check "a taken base is refused" test $? -eq 1 -a ! -s "$TMP/second.out"

# Recovery code: one line, base64url JSON naming the three directories.
code=$("$BIN" --port-base "$BASE" --print-recovery-code)
payload=${code#STR1:}
while [ $(( ${#payload} % 4 )) -ne 0 ]; do payload="$payload="; done
decoded=$(tr '_-' '/+' <<<"$payload" | base64 -d 2>/dev/null)
check "recovery code is one line" test "$(printf '%s\n' "$code" | wc -l)" -eq 1
check "recovery code directories" has "$decoded" \
    "\"api_list\":\[\"$H:$((BASE + 1))/api_list/\",\"$H:$((BASE + 2))/api_list/\",\"$H:$((BASE + 3))/api_list/\"\]"
check "recovery code type" has "$decoded" '"v":1,"type":"streaming_apilist"'

check "directory reply" has "$(get "$H:$((BASE + 1))/api_list/")" '"code":1,"msg":"ok","api_version":1'
check "directory group" has "$(get "$H:$((BASE + 2))/api_list/")" '"group":"chain,links"'
check "ping" has "$(get "$NODE?ac=ping")" '"source":"lumen"'
index=$(get "$NODE?ac=index")
check "index list" has "$index" '"list":\[{"id"'
check "category" has "$(get "$NODE?ac=category")" '"data":{"types":\[{"id":1,"pid":0'
check "list filters" has "$(get -G "$NODE" --data-urlencode ac=list --data-urlencode page=1 \
    --data-urlencode limit=24 --data-urlencode type=电视剧 --data-urlencode area=大陆)" '"pagecount":[1-9]'
check "search" has "$(get -G "$NODE" --data-urlencode ac=search --data-urlencode q=星 \
    --data-urlencode page=1 --data-urlencode limit=55)" '"total":[1-9]'
id=$(grep -o '"id":"[0-9]*"' <<<"$index" | head -1 | grep -o '[0-9][0-9]*')
check "detail play text" has "$(get "$NODE?ac=detail&id=$id")" "\\\$$MEDIA_HOST/embed/lumen/$id/1/index.m3u8"
check "config" has "$(get "$NODE?ac=config")" '"ads_token":"qd-ads-lumen"'
check "unknown title is a business failure" has "$(get "$NODE?ac=detail&id=1")" '"code":0'

embed="$MEDIA_HOST/embed/lumen/$id/1/index.m3u8"
check "embed redirects to master" has "$(curl -s -m 5 -o /dev/null -w '%{http_code} %{redirect_url}' "$embed")" \
    "^302 $MEDIA_HOST/hls/lumen/$id/1/master.m3u8"
check "master names a variant" has "$(get "$MEDIA_HOST/hls/lumen/$id/1/master.m3u8")" '^360p/index.m3u8'
check "playlist carries ad segments" has "$(get "$MEDIA_HOST/hls/lumen/$id/1/360p/index.m3u8")" \
    "^http://127.0.0.2:$((BASE + 91))/adv/spot/seg_000.ts"
check "ad segment host" test "$(status "http://127.0.0.2:$((BASE + 91))/adv/spot/seg_000.ts")" = 200
if command -v ffprobe >/dev/null; then
    check "embed decodes" test -n "$(ffprobe -v error -protocol_whitelist file,http,tcp,crypto \
        -show_entries format=duration -of csv=p=0 "$embed")"
fi
check "ad pack" has "$(get "$MEDIA_HOST/ads/qd-ads-lumen.js")" 'var packJson = \['
check "ad image" has "$(get -o /dev/null -w '%{http_code} %{content_type}' "$MEDIA_HOST/ads/img/d101.png")" \
    '200 image/png'
check "report" has "$(get -X POST "$H:$((BASE + 11))/watch/report/" --data-urlencode play=无法播放 \
    --data-urlencode content=x --data-urlencode url=y --data-urlencode title=z)" '"code":200'
get -H 'X-Requested-With: XMLHttpRequest' "$H:$((BASE + 11))/streaming/trackclick/?id=800999&webpageName=d101" \
    >/dev/null
check "click recorded" has "$(get "$ADMIN/requests?path=/streaming/trackclick/")" \
    '"X-Requested-With": "XMLHttpRequest"'
check "slow node" test "$(millis "$H:$((BASE + 12))/api/provide/?ac=ping")" -ge 300

get "$ADMIN/dead?target=lumen.0&mode=refuse" >/dev/null
get -o /dev/null "$NODE?ac=ping"
check "dead node refuses" test $? -eq 7
get "$ADMIN/dead?target=lumen.0&mode=close" >/dev/null
check "dead node closes" test -z "$(get "$NODE?ac=ping")"
get "$ADMIN/dead?target=lumen.0&mode=none" >/dev/null
check "node back" has "$(get "$NODE?ac=ping")" '"code":1'
get "$ADMIN/slow?target=lumen.0&ms=700" >/dev/null
check "slow switch" test "$(millis "$NODE?ac=ping")" -ge 650
get "$ADMIN/slow?target=lumen.0&ms=0" >/dev/null
get "$ADMIN/latency?ms=400" >/dev/null
check "latency switch on a node" test "$(millis "$NODE?ac=ping")" -ge 380
check "latency switch on a directory" test "$(millis "$H:$((BASE + 1))/api_list/")" -ge 380
check "latency switch on the media host" test "$(millis "$MEDIA_HOST/ads/qd-ads-lumen.js")" -ge 380
check "latency switch spares the admin port" test "$(millis "$ADMIN/state")" -lt 380
check "latency switch in the state" has "$(get "$ADMIN/state")" '"latency_ms": 400'
check "latency switch refuses a bad value" test "$(status "$ADMIN/latency?ms=-1")" = 400
get "$ADMIN/latency?ms=0" >/dev/null
check "latency switch cleared" test "$(millis "$NODE?ac=ping")" -lt 300
get "$ADMIN/latency?ms=400" >/dev/null
get "$ADMIN/error?target=lumen&status=503" >/dev/null
check "5xx switch" test "$(status "$H:$((BASE + 11))/api/provide/?ac=index")" = 503
get "$ADMIN/api-version?target=tianya&value=2" >/dev/null
check "api version switch" has "$(get "$H:$((BASE + 20))/api/provide/?ac=ping")" '"api_version":2'
get "$ADMIN/ad-image?mark=d101&mode=404" >/dev/null
check "ad image 404" test "$(status "$MEDIA_HOST/ads/img/d101.png")" = 404
get "$ADMIN/ad-image?mark=d101&mode=type" >/dev/null
check "ad image wrong type" has "$(get -o /dev/null -w '%{content_type}' "$MEDIA_HOST/ads/img/d101.png")" 'text/html'
get "$ADMIN/reset" >/dev/null
check "reset" test "$(status "$H:$((BASE + 11))/api/provide/?ac=index")" = 200 -a \
    "$(millis "$NODE?ac=ping")" -lt 300

kill -TERM "$SERVER_PID"; wait "$SERVER_PID"; rc=$?; SERVER_PID=""
check "clean shutdown" test "$rc" -eq 0

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
