#!/usr/bin/env bash
# Checks a built Debian package: its control fields, its desktop entry and
# metainfo, exactly which files it holds, and a run of the program unpacked
# from it into a temporary root. The run starts the program through its bin
# link under Xvfb with a stored style, and checks that the look comes from
# the unpacked Styles/ folder, that SIGTERM ends it with 0 and that it writes
# its settings. Installs nothing on this machine.
#   scripts/check-package.sh build/package/tavolen_VERSION_ARCH.deb
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PACKAGE.deb" >&2; exit 2; }
deb=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
. "$source_dir/scripts/started.sh"
trap 'end_started "$work"' EXIT
# Whatever the tools below leave behind goes with the work folder.
mkdir "$work/tmp"
export TMPDIR=$work/tmp

checks=0
ok() {
  checks=$((checks + 1))
  echo "ok: $*"
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Control fields: name, architecture, file name, and the dependencies, both
# those dpkg-shlibdeps computes and those declared by hand.
arch=$(dpkg-deb -f "$deb" Architecture)
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-deb -f "$deb" Package)" = tavolen ] || fail "package name is not tavolen"
[ "$arch" = "$(dpkg --print-architecture)" ] || fail "architecture $arch"
[ "$(basename "$deb")" = "tavolen_${version}_${arch}.deb" ] || fail "file name $(basename "$deb")"
ok "control: tavolen $version $arch"
depends=$(dpkg-deb -f "$deb" Depends)
deps_list=$(sed 's/, */\n/g' <<<"$depends")
for dep in 'libc6' 'libqt6widgets6' 'libcurl4 (>= 7.88)' 'qt6-qpa-plugins'; do
  # Computed ones come with a version of their own.
  grep -qxF "$dep" <<<"$deps_list" || grep -q "^$dep (" <<<"$deps_list" ||
    fail "Depends lacks $dep: $depends"
done
ok "depends: $depends"

# The file list: every entry owned by root, and exactly these files and links.
listing=$(dpkg-deb -c "$deb")
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
  fail "entries not owned by root: $(awk '$2 != "root/root"' <<<"$listing")"
fi
actual=$(awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' <<<"$listing" | tr -s ' ' | sort)
expected=$({
  echo "-rwxr-xr-x ./usr/lib/tavolen/tavolen"
  echo "lrwxrwxrwx ./usr/bin/tavolen -> ../lib/tavolen/tavolen"
  for style in "$source_dir"/Styles/*.orcastyle; do
    echo "-rw-r--r-- ./usr/lib/tavolen/Styles/$(basename "$style")"
  done
  echo "-rw-r--r-- ./usr/share/applications/tavolen.desktop"
  for size in 16 24 32 48 64 72 96 128 256; do
    echo "-rw-r--r-- ./usr/share/icons/hicolor/${size}x${size}/apps/tavolen.png"
  done
  echo "-rw-r--r-- ./usr/share/metainfo/example.tavolen.converter.metainfo.xml"
} | sort)
[ "$actual" = "$expected" ] || fail "file list differs (< expected, > in the package):
$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]')"
ok "file list: $(wc -l <<<"$actual") files and links"

root=$work/root
dpkg-deb -x "$deb" "$root"
for size in 16 24 32 48 64 72 96 128 256; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/tavolen.png")
  [ "$got" = "${size}x${size}" ] || fail "icon for ${size}x${size} is $got"
done
ok "icons: nine sizes, each of its own size"

entry=$root/usr/share/applications/tavolen.desktop
out=$(desktop-file-validate "$entry" 2>&1) && [ -z "$out" ] || fail "desktop-file-validate: $out"
field() { sed -n "s/^$1=//p" "$entry"; }
[ "$(field Exec)" = tavolen ] && [ "$(field Icon)" = tavolen ] ||
  fail "Exec or Icon does not name tavolen"
ok "desktop entry validates"

metainfo=$root/usr/share/metainfo/example.tavolen.converter.metainfo.xml
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli: $out"
grep -q '<launchable type="desktop-id">tavolen.desktop</launchable>' "$metainfo" ||
  fail "metainfo does not launch tavolen.desktop"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
ok "metainfo validates"

# The packaged program asks its rate host, localhost, for the lists. In a
# network namespace of its own that fails at once, whatever this machine runs.
isolate=()
if unshare --net true 2>/dev/null; then
  isolate=(unshare --net)
elif unshare --net --map-root-user true 2>/dev/null; then
  isolate=(unshare --net --map-root-user)
fi

# The run, on a display of its own.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
# Xvfb writes its display number, with a line end, once it takes clients.
until { read -r display <"$work/display"; } 2>/dev/null; do
  kill -0 "${pids[0]}" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.05
done
export DISPLAY=:$display

# Runs the unpacked program through its bin link with "window/style" 3 stored
# (Extreme, not the first look), grabs the tool bar right of the busy
# indicator into $work/$1.png once the window is painted, and ends it.
run_program() {
  local name=$1 home=$work/home-$1
  mkdir -p "$home/config/tavolen" "$home/runtime"
  chmod 700 "$home/runtime"
  local cfg=$home/config/tavolen/tavolen.cfg
  printf '<?xml version="1.0" encoding="utf-8"?>\n<config>\n  <window style="3"/>\n</config>\n' >"$cfg"

  "${isolate[@]}" env -i PATH="$PATH" DISPLAY="$DISPLAY" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$TMPDIR" \
    QT_QPA_PLATFORM=xcb "$root/usr/bin/tavolen" >"$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Tavolen Converter$' | head -n 1) ||
    true
  [ -n "$window" ] || fail "$name: no window came up: $(cat "$work/$name.log")"

  if [ "$name" = styled ]; then
    local class wm_class
    class=$(sed -n 's/^StartupWMClass=//p' "$entry")
    wm_class=$(xprop -id "$window" WM_CLASS)
    [[ $wm_class == *", \"$class\"" ]] || fail "StartupWMClass $class, but the window has $wm_class"
    ok "the window's $wm_class matches StartupWMClass"
  fi

  # Painted once two grabs in a row agree and show more than one colour.
  local previous= current i
  for ((i = 0; i < 300; i++)); do
    import -window "$window" -crop 190x47+136+0 +repage "$work/$name.png"
    current=$(identify -format '%# %k' "$work/$name.png")
    [ "${current#* }" -gt 1 ] && [ "$current" = "$previous" ] && break
    previous=$current
    sleep 0.05
  done
  [ "$current" = "$previous" ] || fail "$name: the window never settled"

  kill -TERM "$pid"
  local rc=0
  wait "$pid" || rc=$?
  unset 'pids[${#pids[@]}-1]'
  [ "$rc" -eq 0 ] || fail "$name: exit status $rc after SIGTERM: $(cat "$work/$name.log")"
  # The stored style is kept and the values the file lacked are written.
  grep -Eq '<window[^>]* style="3"' "$cfg" && grep -Eq '<currency[^>]* value="1"' "$cfg" ||
    fail "$name: settings not written: $(cat "$cfg")"
  ok "$name run: window up through usr/bin/tavolen, exit 0 on SIGTERM, settings written"
}

run_program styled
# Without the Extreme file the same stored style can only show the built-in look.
rm "$root/usr/lib/tavolen/Styles/extreme.orcastyle"
run_program built-in
differing=$(compare -metric AE "$work/styled.png" "$work/built-in.png" null: 2>&1) || true
[ "$(identify -format '%#' "$work/styled.png")" != "$(identify -format '%#' "$work/built-in.png")" ] ||
  fail "the stored style looks like the built-in look: Styles/ was not read from the package"
ok "stored style applied from the unpacked Styles/ ($differing of $((190 * 47)) tool bar pixels differ from the built-in look)"

echo "package check: $checks checks passed"
