#!/usr/bin/env bash
# Builds the .deb into build/package/ and checks it; `./run package` installs the tools first.
# The maintainer comes from PW_MAINTAINER ("Name <mail>"), else DEBFULLNAME and DEBEMAIL, else the git user of
# this checkout, else the author of the commit being packaged; the web page (optional) from PW_WEBSITE.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in file dpkg-shlibdeps dpkg-buildflags; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing (Debian packages file and dpkg-dev); ./run package installs them" >&2
    exit 1
  fi
done

maintainer="${PW_MAINTAINER:-}"
if [ -z "$maintainer" ] && [ -n "${DEBFULLNAME:-}" ] && [ -n "${DEBEMAIL:-}" ]; then
  maintainer="$DEBFULLNAME <$DEBEMAIL>"
fi
if [ -z "$maintainer" ]; then
  name=$(git config user.name 2>/dev/null || true)
  mail=$(git config user.email 2>/dev/null || true)
  [ -n "$name" ] && [ -n "$mail" ] && maintainer="$name <$mail>"
fi
if [ -z "$maintainer" ]; then
  # A fresh clone with no git user: whoever made the commit being packaged.
  maintainer=$(git log -1 --format='%an <%ae>' 2>/dev/null || true)
  [ "$maintainer" = " <>" ] && maintainer=""
fi
if [ -z "$maintainer" ]; then
  echo "package: no maintainer: set PW_MAINTAINER=\"Name <mail>\" (or DEBFULLNAME and DEBEMAIL)" >&2
  exit 1
fi

BUILD=build/package
JOBS=$(nproc 2>/dev/null || echo 2)
mkdir -p "$BUILD"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPW_PACKAGE=ON -DPW_TESTS=OFF -DPW_BENCH=OFF \
  "-DPW_MAINTAINER=$maintainer" "-DPW_WEBSITE=${PW_WEBSITE:-}" >"$BUILD/configure.log" 2>&1 || {
  cat "$BUILD/configure.log" >&2
  echo "package: configuring failed (log: $BUILD/configure.log)" >&2
  exit 1
}
if ! cmake --build "$BUILD" -j "$JOBS" >"$BUILD/build.log" 2>&1; then
  tail -40 "$BUILD/build.log" >&2
  echo "package: the build failed (log: $BUILD/build.log)" >&2
  exit 1
fi
rm -f "$BUILD"/pathwarden_*.deb
if ! (cd "$BUILD" && cpack -G DEB >cpack.log 2>&1); then
  cat "$BUILD/cpack.log" >&2
  echo "package: cpack failed (log: $BUILD/cpack.log)" >&2
  exit 1
fi
deb=$(ls "$BUILD"/pathwarden_*.deb)

# A package whose dependencies could not be computed would install and then fail to start elsewhere.
depends=$(dpkg-deb -f "$deb" Depends)
if ! grep -q "libsdl2" <<<"$depends" || ! grep -q "libopenal" <<<"$depends"; then
  echo "package: the dependencies of $deb could not be computed (Depends: $depends); see $BUILD/cpack.log" >&2
  rm -f "$deb"
  exit 1
fi

status=0
if command -v lintian >/dev/null; then
  # Errors and warnings fail the package; information tags are shown only.
  lintian --info "$deb" | tee "$BUILD/lintian.log" >&2 || true
  if grep -qE '^[EW]: ' "$BUILD/lintian.log"; then
    echo "package: lintian has errors or warnings (above)" >&2
    status=1
  fi
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
dpkg-deb -x "$deb" "$tmp"
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --explain "$tmp"/usr/share/metainfo/*.metainfo.xml >&2 || status=1
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$tmp"/usr/share/applications/pathwarden.desktop >&2 || status=1
fi
if grep -aq "$PWD" "$tmp/usr/games/pathwarden"; then
  echo "package: the binary holds the build path $PWD" >&2
  status=1
fi
[ "$status" -eq 0 ] || exit "$status"
echo "$deb"
