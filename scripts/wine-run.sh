#!/usr/bin/env bash
# Runs a Windows program under Wine with the Qt variables of the environment
# (QT_*), which Wine does not hand on to Windows programs: a batch file sets
# them and starts the program. The tests' runner (CMake's emulator).
# Usage: scripts/wine-run.sh PROGRAM.exe [args...]
set -euo pipefail
exe=$1
shift
bat=$(mktemp --suffix=.bat "${TMPDIR:-/tmp}/filmbase-wine.XXXXXX")
trap 'rm -f "$bat"' EXIT
{
  printf '@echo off\r\n'
  while IFS= read -r name; do
    printf 'set "%s=%s"\r\n' "$name" "${!name}"
  done < <(compgen -e | grep '^QT_' || true)
  printf '"%s" %%*\r\n' "$(winepath -w "$exe")"
  printf 'exit /b %%ERRORLEVEL%%\r\n'
} >"$bat"
exec wine cmd /c "$(winepath -w "$bat")" "$@"
