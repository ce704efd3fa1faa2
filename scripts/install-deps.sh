#!/usr/bin/env bash
# Installs the Debian packages that are missing; skips what is there.
#   install-deps.sh program   what building and running the program needs
#   install-deps.sh test      that, and what the tests, benchmarks and the package check need
set -euo pipefail
what="${1:-test}"
packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl1-mesa-dev
    nasm libcapstone-dev
    fonts-dejavu-core fonts-dejavu-extra
)
case "$what" in
    program) ;;
    test)
        packages+=(
            libgtest-dev libgmock-dev libbenchmark-dev
            libunicorn-dev
            xvfb xauth poppler-utils faketime dosbox
            groff-base desktop-file-utils appstream dpkg-dev fakeroot file lintian
            time python3
            fonts-wine libwine:i386
            bcc bin86 elks-libc
            clang-14 libclang-rt-14-dev
            fp-compiler fpc-source
        )
        ;;
    *)
        echo "usage: $0 [program|test]" >&2
        exit 2
        ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    # libwine:i386 holds real 16-bit modules for the format tests.
    if [ "$what" = test ]; then
        dpkg --print-foreign-architectures | grep -qx i386 || $sudo_cmd dpkg --add-architecture i386
    fi
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
