#!/usr/bin/env bash
# Writes a demo Config.ini into <dist>/Organization when there is none: dark skin,
# English, no first-run wizard. Never touches an existing Config.ini.
set -euo pipefail
dist="${1:?usage: demo-data.sh <dist folder>}"
org="$dist/Organization"
mkdir -p "$org"
chmod 700 "$org"
if [ ! -f "$org/Config.ini" ]; then
  umask 077
  cat > "$org/Config.ini" <<'INI'
[style]
style=1

[System]
Language=English

[Login]
First=false
AutoLogin=false

[Basic]
Init=0
RecoverPreview=false
ReplayTime=5

[Logs]
AlarmLogSaveTime=30
SystemLogSaveTime=30
INI
fi
