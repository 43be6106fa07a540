#!/usr/bin/env bash
# Restores the pinned WebView2 SDK (headers, import data and WebView2Loader.dll) with the dotnet
# client, once, into a cache folder the Windows build reuses, and prints that folder as its last
# line. Nothing else is downloaded; a second run only checks the cache.
set -euo pipefail
VERSION=1.0.2903.40
if [ -n "${MIRVALE_WEBVIEW2_CACHE:-}" ]; then
  root=$MIRVALE_WEBVIEW2_CACHE
elif [ -w /var/cache ] || [ -w /var/cache/mirvale-windows-deps ]; then
  root=/var/cache/mirvale-windows-deps
else
  root=${XDG_CACHE_HOME:-$HOME/.cache}/mirvale-windows-deps
fi
dest=$root/webview2-$VERSION
pkg=$dest/microsoft.web.webview2/$VERSION
if [ ! -f "$pkg/build/native/include/WebView2.h" ] || \
   [ ! -f "$pkg/build/native/x64/WebView2Loader.dll" ]; then
  command -v dotnet >/dev/null || { echo "webview2-sdk: the dotnet client is missing" >&2; exit 1; }
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # A project that only references the package: restore fetches it and nothing else is built.
  cat >"$work/sdk.csproj" <<PROJ
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include="Microsoft.Web.WebView2" Version="[$VERSION]" /></ItemGroup>
</Project>
PROJ
  mkdir -p "$dest"
  DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 DOTNET_SKIP_FIRST_TIME_EXPERIENCE=1 \
    dotnet restore "$work/sdk.csproj" --packages "$dest" >&2
fi
test -f "$pkg/build/native/include/WebView2.h"
echo "$pkg/build/native"
