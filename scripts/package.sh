#!/usr/bin/env bash
# Builds the Debian package (CPack), unpacks it into a temporary root and tries what it
# installed there, with nothing from the build folder: readmec bundles a help program (finding
# the viewer on its own), the program runs in a terminal (tmux), the manual program opens, and
# each manual page is formatted by man without a warning.
#
#   bash scripts/package.sh          leaves the package in build/default/
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh tests
# dpkg-shlibdeps works out the package's dependencies; man and groff check the pages.
need=()
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v man >/dev/null || need+=(man-db)
command -v groff >/dev/null || need+=(groff-base)
if [ ${#need[@]} -gt 0 ]; then
  echo "package: installing ${need[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake --preset default >/dev/null
cmake --build --preset default --target readmec readme_bare readme_manual
rm -f build/default/readme_*.deb
(cd build/default && cpack -G DEB >/dev/null)
deb=$(ls build/default/readme_*.deb)
echo "package: built $deb"

root=$(mktemp -d "${TMPDIR:-/tmp}/readme-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
fail() { echo "package: FAIL: $*" >&2; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
echo "package: Depends: $depends"
for lib in libc6 libtinfo6; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib"
done
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for f in bin/readmec bin/readme-manual libexec/readme/readme-bare share/man/man1/readme.1 \
    share/man/man1/readmec.1 share/man/man5/readmec.5 share/bash-completion/completions/readmec; do
  [ -e "$usr/$f" ] || fail "the package lacks /usr/$f"
done

# The installed tools alone: readmec finds the viewer in ../libexec/readme.
"$usr/bin/readmec" --version | grep -qx "readmec [0-9.]*" || fail "readmec --version"
cat >"$root/hello.rdm" <<'EOS'
@title Installed help
@topic Greeting
Hello from the ~binstalled~b tools.
EOS
"$usr/bin/readmec" bundle "$root/hello.rdm" -o "$root/hello" || fail "bundle with the installed readmec"
"$usr/bin/readmec" check -q "$root/hello" || fail "check of the bundled program"
for program in "$root/hello" "$usr/bin/readme-manual"; do
  status=0
  "$program" </dev/null >"$root/out" 2>&1 || status=$?
  [ "$status" = 2 ] && grep -q "must both be a terminal" "$root/out" ||
    fail "$program does not find its help: status $status, $(cat "$root/out")"
done

# Where emscripten built the web viewer, the package carries it and readmec web finds it there.
if [ -e build/default/readme-web/readme-web.wasm ]; then
  [ -e "$usr/share/readme/web/readme-web.wasm" ] || fail "the package lacks the web viewer"
  "$usr/bin/readmec" web "$root/hello.rdm" -o "$root/hello.html" || fail "web with the installed readmec"
  grep -q "Installed help" "$root/hello.html" || fail "the page lacks the help's title"
  echo "package: readmec web wrote a page with the installed web viewer"
fi

# The bundled program in a real terminal.
if command -v tmux >/dev/null; then
  (
    FIXTURE="$root/hello"
    source tests/e2e/lib.sh
    start_viewer xterm-256color
    wait_for " Topics "
    expect_screen_has "Installed help"
    keys Enter
    wait_for "Hello from the installed tools."
    keys Escape Escape
    status=$(wait_exit)
    [ "$status" = 0 ] || fail "the bundled program ended with status $status"
  )
  echo "package: the bundled program runs in a terminal"
fi

# The manual pages: man formats each without a warning.
for page in share/man/man1/readme.1 share/man/man1/readmec.1 share/man/man5/readmec.5; do
  warnings=$(MANWIDTH=80 man --warnings -l "$usr/$page" 2>&1 >"$root/page.txt") ||
    fail "man cannot format $page"
  [ -z "$warnings" ] || fail "$page: $warnings"
  echo "package: man -l $page: $(wc -l <"$root/page.txt") lines, no warnings"
  sed -n '1,12p' "$root/page.txt"
done

# The completion offers the commands and each command's options.
complete_words() {
  bash -c '
    _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]};
                         words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
    _filedir() { COMPREPLY=(FILE); }
    source "$0"
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _readmec
    echo "${COMPREPLY[*]}"' "$usr/share/bash-completion/completions/readmec" "$@"
}
[ "$(complete_words readmec b)" = "build bundle" ] || fail "completion of commands: $(complete_words readmec b)"
[ "$(complete_words readmec web --w)" = "--web-viewer" ] || fail "completion of web's options"
[ "$(complete_words readmec bundle --v)" = "--viewer" ] || fail "completion of bundle's options"
[ "$(complete_words readmec bundle x --viewer '')" = "FILE" ] || fail "completion of --viewer's file"
echo "package: PASS"
