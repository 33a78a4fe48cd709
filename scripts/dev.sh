#!/usr/bin/env bash
# Development: Vite's server with hot reload, and a host build that loads the UI from it
# instead of the embedded table. DEV_PORT (default 1420) must be the port the dev build was
# configured with, as `make dev` does. The server ends when the window closes.
# With --check-port it only checks that the port is free, as make dev does before building.
set -euo pipefail
cd "$(dirname "$0")/.."
port=${DEV_PORT:-1420}

# The window would load whatever already answers there, so refuse at once.
if (exec 3<>"/dev/tcp/localhost/$port") 2>/dev/null; then
  echo "port $port is already in use: stop what holds it, or choose another with DEV_PORT=<port>" >&2
  exit 1
fi
[[ "${1:-}" != --check-port ]] || exit 0

# Vite itself rather than an npx wrapper, so that ending this process ends the server.
node node_modules/vite/bin/vite.js --config ui/vite.config.ts --port "$port" --strictPort &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
until curl -fs -o /dev/null "http://localhost:$port/"; do
  kill -0 "$server" 2>/dev/null || { echo "the development server ended before it answered" >&2; exit 1; }
  sleep 0.2
done
build/dev/host/ritmora
