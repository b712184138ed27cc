#!/usr/bin/env bash
# Usage: tools/deps.sh PACKAGE...
# Installs the Debian packages that are missing when run as root; otherwise names the one
# apt-get line needed (after adding the architecture of a package named as PACKAGE:ARCH) and fails. Without dpkg (not Debian) it steps aside: CMake then says what is
# missing.
set -euo pipefail
if ! command -v dpkg-query >/dev/null; then
  echo "No dpkg here: install what docs/building.md lists, by your system's names; CMake names what is missing."
  exit 0
fi
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# A package named for another architecture (libgl-dev:arm64) needs that architecture added first.
architectures=()
for p in "${missing[@]}"; do
  [[ $p == *:* ]] && ! dpkg --print-foreign-architectures | grep -qx "${p#*:}" && architectures+=("${p#*:}")
done
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages; install them with:"
  for a in $(printf '%s\n' "${architectures[@]}" | sort -u); do echo "  sudo dpkg --add-architecture $a"; done
  [ ${#architectures[@]} -eq 0 ] || echo "  sudo apt-get update"
  echo "  sudo apt-get install -y ${missing[*]}"
  exit 1
fi
for a in $(printf '%s\n' "${architectures[@]}" | sort -u); do dpkg --add-architecture "$a"; done
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
