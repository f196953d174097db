#!/usr/bin/env bash
# Makes the Debian package of a build with CPack and checks what it holds and declares: the files,
# the desktop entry and software-centre metadata by their validators, Depends, and lintian.
# Usage: deb_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1 app_id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  fail "cpack:"$'\n'"$(cat "$work/cpack.log")"
debs=("$work"/out/quenna_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "no package made:"$'\n'"$(cat "$work/cpack.log")"

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in usr/bin/velmo usr/bin/quenna-cli usr/lib/quenna/libquenna-app.so \
  "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" usr/share/icons/hicolor/{48x48,128x128,256x256}/apps/"$app_id.png" \
  usr/share/doc/quenna/copyright usr/share/doc/quenna/changelog.gz; do
  [ -f "$root/$file" ] || fail "not in the package: $file"
done

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

depends=$(dpkg-deb -f "$deb" Depends)
grep -qw libmpv2 <<<"$depends" || fail "Depends lacks libmpv2: $depends"
# The libraries' own packages, found by dpkg-shlibdeps.
grep -qw libqt6quick6 <<<"$depends" || fail "Depends lacks what dpkg-shlibdeps finds: $depends"

lintian --fail-on error "$deb" || fail "lintian reports errors"
echo "$(basename "$deb"): files, validators, Depends and lintian pass"
