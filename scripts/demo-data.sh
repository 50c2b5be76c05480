#!/usr/bin/env bash
# Writes a demo Config.ini into <dist>/Organization when there is none: dark skin,
# English, no first-run wizard, the device SDK pointed at the simulator's service. Then, when
# there is no data.xml, lists the devices of the demo roster in it (through the store's own
# classes: demodata). Never touches an existing Config.ini or data.xml.
set -euo pipefail
dist="${1:?usage: demo-data.sh <dist folder>}"
org="$dist/Organization"
mkdir -p "$org"
chmod 700 "$org"
roster="$dist/demo/roster.xml"
demodata="$dist/bin/demodata"
service_ip=127.0.0.1
service_port=35700
if [ -x "$demodata" ] && [ -f "$roster" ]; then
  read -r service_ip service_port < <("$demodata" --roster "$roster" --print-service)
fi
if [ ! -f "$org/Config.ini" ]; then
  umask 077
  cat > "$org/Config.ini" <<INI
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

[tervel]
ServerIP=$service_ip
ServerPort=$service_port

[DDNS]
ServerIP=$service_ip
ServerPort=$service_port

[About]
Name=Lumora
Version=0.1
RealseData=2026-12-13
INI
fi
if [ ! -f "$org/data.xml" ] && [ -x "$demodata" ] && [ -f "$roster" ]; then
  (umask 077; "$demodata" --roster "$roster" --dist "$dist")
fi
