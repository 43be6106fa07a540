#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links (expat, libcurl over Schannel, utf8proc,
# GoogleTest) and gathers the header-only ones, all from Debian's packages, into one prefix that
# the windows preset reads. Prints that prefix as its last line.
#
# The sources come from Debian's source packages at pinned versions, fetched by `apt-get source`
# through a private apt configuration (its own deb-src list made from the system's sources, its
# own state and cache), so the system's apt setup is never touched. The result is kept in a cache
# folder keyed by the versions, the compiler and this script, and reused by later runs; a missing
# or partial cache is simply built again.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# Pinned: the archive does not keep every version it lists, and the program is tested with these.
EXPAT_VERSION=2.5.0-1+deb12u2
CURL_VERSION=7.88.1-10+deb12u15
UTF8PROC_VERSION=2.8.0-1
HTTPLIB_VERSION=0.11.4+ds-1+deb12u1
TRIPLE=x86_64-w64-mingw32
jobs=$(nproc)

if [ -z "${MIRVALE_WINDOWS_DEPS_CACHE:-}" ]; then
  if [ -w /var/cache ] || [ -w /var/cache/mirvale-windows-deps ]; then
    MIRVALE_WINDOWS_DEPS_CACHE=/var/cache/mirvale-windows-deps
  else
    MIRVALE_WINDOWS_DEPS_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mirvale-windows-deps
  fi
fi
key=$( { echo "$EXPAT_VERSION $CURL_VERSION $UTF8PROC_VERSION $HTTPLIB_VERSION";
         dpkg-query -W -f='${Version}\n' googletest nlohmann-json3-dev libcli11-dev;
         "$TRIPLE-g++-posix" --version | head -n 1;
         cat "$0" "$here/cmake/mingw-w64.cmake"; } | sha256sum | cut -c1-16)
prefix=$MIRVALE_WINDOWS_DEPS_CACHE/$key
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

mkdir -p "$MIRVALE_WINDOWS_DEPS_CACHE"
work=$(mktemp -d "$MIRVALE_WINDOWS_DEPS_CACHE/build.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/prefix
mkdir -p "$out/include" "$out/lib"

# The private apt configuration: the system's binary sources turned into source lists.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$apt_dir/sources.list.d" \
         "$apt_dir/preferences.d"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -nE 's/^deb(\s)/deb-src\1/p' "$f" >"$apt_dir/sources.list.d/$(basename "$f")"
done
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
          -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$apt_dir/preferences.d"
          -o "Dir::State=$apt_dir" -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir" -o "Dir::Cache::Archives=$apt_dir/archives"
          -o "Dir::State::status=/var/lib/dpkg/status" -o "APT::Sandbox::User=$(id -un)"
          -o "Debug::NoLocking=true" -qq)
echo "windows-deps: fetching sources" >&2
apt-get "${apt_opts[@]}" update >&2
mkdir -p "$work/src"
( cd "$work/src" &&
  apt-get "${apt_opts[@]}" source "expat=$EXPAT_VERSION" "curl=$CURL_VERSION" \
    "utf8proc=$UTF8PROC_VERSION" "cpp-httplib=$HTTPLIB_VERSION" >&2 )
src() { find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n 1; }

cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
       -DCMAKE_INSTALL_PREFIX="$out" -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)

echo "windows-deps: expat" >&2
expat=$(src expat)/expat
# Debian's security patches test XML_DTD with #if, which the CMake build defines empty.
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$expat/expat_config.h.cmake"
cmake -S "$expat" -B "$work/b-expat" "${cross[@]}" -DEXPAT_SHARED_LIBS=OFF \
  -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF >&2
cmake --build "$work/b-expat" -j "$jobs" --target install >&2

echo "windows-deps: utf8proc" >&2
utf8proc=$(src utf8proc)
"$TRIPLE-gcc-posix" -O2 -DUTF8PROC_STATIC -c "$utf8proc/utf8proc.c" -o "$work/utf8proc.o"
"$TRIPLE-ar" rcs "$out/lib/libutf8proc.a" "$work/utf8proc.o"
cp "$utf8proc/utf8proc.h" "$out/include/"

echo "windows-deps: libcurl" >&2
# HTTP(S) only, over Schannel; no compression, IDN, PSL or HTTP/2 libraries.
cmake -S "$(src curl)" -B "$work/b-curl" "${cross[@]}" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
  -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF \
  -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF \
  -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DENABLE_UNIX_SOCKETS=OFF -DCURL_DISABLE_LDAP=ON \
  -DENABLE_MANUAL=OFF >&2
cmake --build "$work/b-curl" -j "$jobs" --target install >&2

echo "windows-deps: googletest" >&2
cmake -S /usr/src/googletest -B "$work/b-gtest" "${cross[@]}" -DBUILD_GMOCK=ON \
  -DINSTALL_GTEST=ON >&2
cmake --build "$work/b-gtest" -j "$jobs" --target install >&2

echo "windows-deps: header-only libraries" >&2
# Debian's httplib.h is split into a header and a shared library: the source package's is whole.
cp "$(src cpp-httplib)/httplib.h" "$out/include/"
cp -r /usr/include/nlohmann /usr/include/CLI "$out/include/"

touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "$prefix"
