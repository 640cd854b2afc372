#!/usr/bin/env bash
# libTabwright.so exports exactly the two functions; CorvaneRPS needs it at
# load time, finds it beside itself, and does not start without it.
set -euo pipefail
lib=$1
exe=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

exports=$(nm -DC --defined-only "$lib" | sed -E 's/^[0-9a-f]+ [A-Za-z] //' | sort)
echo "$exports"
expected=$'ExportStringArrayToPDF(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&, QWidget*)\nExportStringArrayToXLS(std::vector<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >, std::allocator<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > const&, QWidget*)'
[ "$exports" = "$expected" ] || fail "exports differ from the two functions"

dyn=$(readelf -d "$exe")
grep -q 'NEEDED.*\[libTabwright\.so\]' <<<"$dyn" || fail "CorvaneRPS does not need libTabwright.so"
grep -q 'RUNPATH.*\[\$ORIGIN\]' <<<"$dyn" || fail "CorvaneRPS has no RUNPATH \$ORIGIN"
[ -x "$(dirname "$exe")/Text2PDF" ] || fail "Text2PDF is not beside CorvaneRPS"
[ "$(dirname "$lib")" = "$(dirname "$exe")" ] || fail "libTabwright.so is not beside CorvaneRPS"

alone=$(mktemp -d)
trap 'rm -rf "$alone"' EXIT
cp "$exe" "$alone/"
set +e
out=$(QT_QPA_PLATFORM=offscreen timeout 20 "$alone/$(basename "$exe")" 2>&1)
rc=$?
set -e
echo "without the library: exit $rc: $out"
[ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] || fail "CorvaneRPS started without libTabwright.so"
grep -q 'libTabwright.so: cannot open shared object file' <<<"$out" || fail "not refused by the loader"
echo OK
