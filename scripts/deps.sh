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
# libpng, which writes the summary's page as a PNG.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config libncurses-dev libcsv-dev libcups2-dev
    libharfbuzz-dev libdeflate-dev libfontconfig-dev libpaper-dev libcairo2-dev fonts-dejavu-core
    libuchardet-dev libpng-dev)
# What the test suite needs on top: GoogleTest, a terminal emulator library for the renderer
# tests, tmux and Python for the end-to-end terminal tests, clang-format for the format check,
# clang-tidy (with run-clang-tidy) for the check of the sources, a print server of the tests'
# own with the print commands (cupsd, lp, lpstat, cupsreject), the PDF tools (pdfinfo,
# pdftotext, pdftoppm, pdffonts; qpdf's check), lintian for the check of the Debian package that
# the test command builds, shellcheck for the check of the shell scripts.
TEST_PACKAGES=(libgtest-dev libvterm-dev tmux python3 clang-format clang-tidy cups-daemon
    cups-client poppler-utils qpdf lintian shellcheck)
# What making the Debian package (scripts/package) needs on top of building: dpkg-shlibdeps, for
# the dependencies on the libraries the programs link.
PACKAGE_PACKAGES=(dpkg-dev)
