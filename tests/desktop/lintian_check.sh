#!/usr/bin/env bash
# Builds the Debian package from the build folder and lets lintian judge it as Debian's
# archive would: any error or warning fails (the package ships no overrides), infos are shown.
#   lintian_check.sh <build dir>
# Exit status: 0 clean, 1 lintian objects or the package could not be built, 77 lintian or
# dpkg-dev missing.
set -euo pipefail
build=$1
for tool in lintian dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "lintian_check: SKIPPED: $tool is not installed (Debian: lintian dpkg-dev)" >&2
    exit 77
  fi
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 || {
  echo "lintian_check: FAILED: cpack could not build the package:" >&2
  tail -n 20 "$out/cpack.log" >&2
  exit 1
}
deb=$(find "$out" -maxdepth 1 -name 'qvremote_*.deb' | head -n 1)
[ -n "$deb" ] || { echo "lintian_check: FAILED: cpack wrote no qvremote_*.deb" >&2; exit 1; }

echo "--- lintian $(lintian --version | awk '{print $2}') on $(basename "$deb")"
status=0
# --show-overrides: a tag hidden by an override would still show here, marked "O:".
report=$(lintian --display-info --show-overrides --fail-on error,warning --tag-display-limit 0 \
  "$deb" 2>&1) || status=$?
grep -v '^running with root privileges' <<<"$report" || true
if [ "$status" != 0 ]; then
  echo "lintian_check: FAILED: lintian reports errors or warnings (status $status)" >&2
  exit 1
fi
echo "lintian_check: no errors, no warnings"
