# Sourced by the Windows scripts: the build folder, the Windows Qt, and a
# Wine prefix of the build folder's own (made once), with the DLLs of Qt and
# of the compiler found where they were built.
out=$root/build-windows
build=$out/build
qt=$(bash "$root/scripts/windows-qt.sh" 2>/dev/null | tail -1)
# A Wine prefix of this build folder's own, made once.
export WINEPREFIX=${WINEPREFIX:-$out/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer dialogs: nothing here needs them. No
# winemenubuilder either: it copies the shortcuts an installer makes into
# the desktop's own menu (~/.local/share/applications), outside the prefix.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
gccdir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
# The tests load Qt's and the compiler's DLLs from where they were built.
export WINEPATH="$qt/bin;$gccdir;/usr/x86_64-w64-mingw32/lib"
# The offscreen platform of the window tests draws with FreeType and finds
# no fonts of its own on Windows; it is given Debian's DejaVu.
export QT_QPA_FONTDIR='Z:\usr\share\fonts\truetype\dejavu'
# The window tests see the windows in the style the program sets on Windows.
export QT_STYLE_OVERRIDE=fusion
