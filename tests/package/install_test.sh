#!/usr/bin/env bash
# Installs a build into a scratch prefix and uses the programs from there, as a user would: the
# files desktops look for are in place, every library resolves, velmo answers --version and opens
# its window on a fresh profile.
# Usage: install_test.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 app_id=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log"

for file in bin/velmo bin/quenna-cli lib/quenna/libquenna-app.so \
  "share/applications/$app_id.desktop" "share/metainfo/$app_id.metainfo.xml" \
  "share/icons/hicolor/scalable/apps/$app_id.svg" share/doc/quenna/copyright share/doc/quenna/changelog.gz; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for size in 48 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x$size/apps/$app_id.png
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "not a $size px PNG: $icon"
done

for program in velmo quenna-cli; do
  libraries=$(ldd "$prefix/bin/$program")
  if grep -q "not found" <<<"$libraries"; then
    fail "$program misses libraries:"$'\n'"$libraries"
  fi
  loaded=$(sed -n 's/^[[:space:]]*libquenna-app.so => \([^ ]*\) .*/\1/p' <<<"$libraries")
  [ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$prefix/lib/quenna/libquenna-app.so")" ] ||
    fail "$program does not load the installed application library:"$'\n'"$libraries"
done

[ "$("$prefix/bin/velmo" --version)" = "quenna $version" ] || fail "velmo --version: $("$prefix/bin/velmo" --version)"

# A profile of its own, so that nothing of the user's is read or written.
export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
export XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/$app_id.desktop")
xvfb-run -a -s "-screen 0 1280x800x24" "$(dirname "$0")/window_check.sh" "$prefix/bin/velmo" "$wm_class" \
  >"$work/window.log" 2>&1 || fail "the installed velmo:"$'\n'"$(tail -n 40 "$work/window.log")"
echo "installed into a scratch prefix; velmo $version opened its window"
