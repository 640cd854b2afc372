#!/usr/bin/env bash
# Builds CorvaneRPS and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target CorvaneRPS
exec build/release/CorvaneRPS "$@"
