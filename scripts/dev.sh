#!/usr/bin/env bash
# Development: Vite's server on port 1420 with hot reload, and a host build that loads the UI
# from it instead of the embedded table. Stops the server when the window closes.
set -euo pipefail
cd "$(dirname "$0")/.."
npx vite --config ui/vite.config.ts &
server=$!
trap 'kill $server 2>/dev/null' EXIT
until curl -fs -o /dev/null http://localhost:1420/; do sleep 0.2; done
build/dev/host/ritmora
