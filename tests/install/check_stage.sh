#!/bin/sh
# Installs the build into a staging folder (DESTDIR) and checks what the desktop sees there: the desktop
# entry, the AppStream metadata, the file type GIO names for snack files and for proxy scripts, and the
# thumbnailer as its entry runs it.
# Usage: check_stage.sh CMAKE BUILD_DIR
set -eu
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stage=$work/stage
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
share=$stage/usr/share
for f in bin/tastrell bin/tastrell-thumbnailer share/applications/tastrell.desktop \
         share/mime/packages/tastrell.xml share/thumbnailers/tastrell.thumbnailer \
         share/metainfo/example.quillby.tastrell.metainfo.xml share/doc/tastrell/copyright \
         share/man/man1/tastrell.1.gz share/man/ja/man1/tastrell.1.gz \
         share/bash-completion/completions/tastrell-cli share/zsh/vendor-completions/_tastrell-cli; do
    [ -e "$stage/usr/$f" ] || fail "not installed: /usr/$f"
done

desktop-file-validate "$share/applications/tastrell.desktop" || fail "desktop-file-validate"
# Pedantic, and with the network when there is one: the metadata names no address that would have to
# resolve. Its only remark is an information that "example" is no known top-level domain.
appstreamcli validate --pedantic "$share/metainfo/example.quillby.tastrell.metainfo.xml" \
    || fail "appstreamcli validate --pedantic"
if grep -Eq '<(url|image)[ >]' "$share/metainfo/example.quillby.tastrell.metainfo.xml"; then
    fail "the AppStream metadata names an address"
fi

# The snack file type's icon beside the program's, at each of its sizes.
for app_icon in "$share"/icons/hicolor/*/apps/tastrell.png; do
    size_dir=$(dirname "$(dirname "$app_icon")")
    [ -s "$size_dir/mimetypes/application-x-postpet-snack.png" ] \
        || fail "no file type icon in $size_dir"
done

# The MIME database built in the stage, read by GIO before the system's. A second database stands for
# a newer shared-mime-info that declares the proxy auto-config type for "*.pac" by itself.
update-mime-database "$share/mime" 2>/dev/null
mkdir -p "$work/newer/mime/packages" "$work/home"
cat >"$work/newer/mime/packages/proxy.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-ns-proxy-autoconfig">
    <comment>Proxy auto-config</comment>
    <sub-class-of type="application/javascript"/>
    <glob pattern="*.pac"/>
  </mime-type>
</mime-info>
XML
update-mime-database "$work/newer/mime" 2>/dev/null

files=$work/files
mkdir -p "$files"
"$stage/usr/bin/tastrell-cli" new "$files/snack.pac" >/dev/null
cp "$files/snack.pac" "$files/x.bin"
cp "$files/snack.pac" "$files/CAKE.PAC"
printf 'function FindProxyForURL(url, host) {\n  return "DIRECT";\n}\n' >"$files/x.pac"

type_of() { # data dirs, file
    XDG_DATA_HOME=$work/home XDG_DATA_DIRS=$1 gio info -a standard::content-type "$2" \
        | sed -n 's/^ *standard::content-type: //p'
}
for dirs in "$share:/usr/share" "$share:$work/newer:/usr/share"; do
    for f in snack.pac x.bin CAKE.PAC; do
        t=$(type_of "$dirs" "$files/$f")
        [ "$t" = application/x-postpet-snack ] || fail "$f is $t with XDG_DATA_DIRS=$dirs"
    done
    t=$(type_of "$dirs" "$files/x.pac")
    [ "$t" != application/x-postpet-snack ] || fail "the proxy script x.pac is called a snack file"
    icon=$(XDG_DATA_HOME=$work/home XDG_DATA_DIRS=$dirs gio info -a standard::icon "$files/x.bin" \
        | sed -n 's/^ *standard::icon: //p')
    [ "${icon%%,*}" = application-x-postpet-snack ] || fail "x.bin's icon is $icon"
    echo "XDG_DATA_DIRS=$dirs: snack.pac, x.bin, CAKE.PAC are snack files; x.pac is $t"
done

# The thumbnailer as its entry says to run it.
exec_line=$(sed -n 's/^Exec=//p' "$share/thumbnailers/tastrell.thumbnailer")
cmd=$(echo "$exec_line" | sed "s|%s|128|; s|%i|$files/snack.pac|; s|%o|$work/thumb.png|")
PATH=$stage/usr/bin:$PATH sh -c "$cmd" || fail "thumbnailer: $cmd"
[ -s "$work/thumb.png" ] || fail "thumbnailer wrote nothing"
echo "stage checks passed"
