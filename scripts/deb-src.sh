# Sourced by the scripts that take Debian's source packages (apt-get source): makes sure the
# machine's apt lists hold them, from a deb-src entry made from its own package sources
# (/etc/apt/sources.list.d/debian.sources), naming no host of its own. PACKAGE: one to look for.
ensure_deb_src() {
    local package="$1" sources=/etc/apt/sources.list.d/veldmark-deb-src.sources
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    if [ -z "$(apt-cache showsrc "$package" 2>/dev/null)" ]; then
        if [ ! -f "$sources" ]; then
            sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
                "${sudo[@]}" tee "$sources" >/dev/null
        fi
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    fi
}
