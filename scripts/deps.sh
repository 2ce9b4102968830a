# shellcheck shell=bash disable=SC2034
# Sourced by the scripts: makes sure the Debian packages a step needs are installed, and names
# them in the lists at the end, which those scripts read (hence no warning for unused names).
#   need_packages PURPOSE PACKAGE...
# As root, missing packages are installed with apt-get; otherwise the script stops with a
# message naming them.
need_packages() {
    local purpose=$1
    shift
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing for $purpose: ${missing[*]}" >&2
        if ! DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; then
            # The package lists may be out of date (a fresh machine has none): read them, try again.
            if ! { DEBIAN_FRONTEND=noninteractive apt-get update >/dev/null &&
                DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }; then
                echo "apt-get could not install: ${missing[*]}" >&2
                exit 1
            fi
        fi
    else
        echo "Missing Debian packages for $purpose: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# What building the programs needs: compiler, CMake and Ninja, terminfo, libcsv (the CSV
# parser of brenk-scores), libcups (the client of the host's print system; it brings the
# run-time library libcups2); for the page renderer HarfBuzz (the font read and subset),
# libdeflate (the page streams compressed), fontconfig, libpaper (the host's paper size) and the
# font its PDF pages are drawn in, which the program needs at run time; cairo, which draws the
# page of brenk-scores summary and, in the tests, the sheets rendered pages are held against;
# uchardet, which guesses the character set of a CSV that brenk-scores import is given;
# libpng, which writes the summary's page as a PNG; civetweb, the HTTP and WebSocket server of
# brenk-web, with poppler-utils (pdftoppm draws the page's preview of the sheets) and
# cups-client (lpstat lists the queues), which it runs.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libcsv-dev libcups2-dev
    libharfbuzz-dev libdeflate-dev libfontconfig-dev libpaper-dev libcairo2-dev fonts-dejavu-core
    libuchardet-dev libpng-dev libcivetweb-dev poppler-utils cups-client)
# What the test suite needs on top: GoogleTest, a terminal emulator library for the renderer
# tests, tmux and Python for the end-to-end terminal tests, clang-format for the format check,
# clang-tidy (with run-clang-tidy) for the check of the sources, a print server of the tests'
# own with the print commands (cupsd, lp, lpstat, cupsreject), the PDF tools (pdfinfo,
# pdftotext, pdftoppm, pdffonts; qpdf's check), lintian for the check of the Debian package that
# the test command builds, shellcheck for the check of the shell scripts; Node.js (its test
# runner, and npm for the npm packages below) and Chromium for brenk-web's tests in a browser.
TEST_PACKAGES=(libgtest-dev libvterm-dev tmux python3 clang-format clang-tidy cups-daemon
    cups-client poppler-utils qpdf lintian shellcheck nodejs chromium)
# What making the Debian package (scripts/package) needs on top of building: dpkg-shlibdeps, for
# the dependencies on the libraries the programs link; Node.js with npm, which brings xterm.js
# for the package (need_npm_packages below).
PACKAGE_PACKAGES=(dpkg-dev nodejs)

# npm comes with some builds of Node.js and is a package of its own in Debian's.
need_npm() {
    command -v npm >/dev/null 2>&1 || need_packages "$1" npm
}

# The npm packages of brenk-web, installed in DIR/node_modules from DIR/package-lock.json
# (npm ci: the pinned versions, checked against their hashes) when they are missing or older
# than the lock file: xterm.js, which the package holds (tools/web), and puppeteer-core for the
# browser tests (tests/web), which downloads no browser: the tests drive Debian's Chromium.
#   need_npm_packages DIR...
need_npm_packages() {
    local dir
    for dir in "$@"; do
        if [ ! -f "$dir/node_modules/.package-lock.json" ] ||
            [ "$dir/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ]; then
            echo "Installing the npm packages of $dir" >&2
            (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >/dev/null) || {
                echo "npm ci in $dir failed" >&2
                exit 1
            }
        fi
    done
}
