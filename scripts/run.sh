#!/usr/bin/env bash
# Installs what is missing, builds Tidelark and starts it.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/common.sh"
"$ROOT/scripts/install-deps.sh"
build_tidelark build
exec "$ROOT/build/Tidelark3.1104" "$@"
