#!/usr/bin/env bash
# Renders the installer's windows, card by card, from the real program on
# the remote headless back end, into PNG files (no display needed):
#
#   bash scripts/screenshots.sh [build folder] [out folder]
#
# The build folder defaults to build-asan (the program must be built there),
# the out folder to <build folder>/screenshots. The main window's cards
# (start, consent given, custom install, installing at four progress values
# with the four carousel pictures, the network failure), the folder picker,
# the tips for a folder on a spinning disk and on a USB stick, the quit
# question, the feedback box and the SDK-mode window's cards.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
out=${2:-$build/screenshots}
program=$build/boot/RuzivivEzodidori.exe
[[ -x "$program" ]] || { echo "screenshots: $program is missing (build first)" >&2; exit 1; }
python3 scripts/screenshots.py "$program" "$out"
