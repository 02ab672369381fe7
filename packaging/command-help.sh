#!/bin/sh
# Writes a help2man include file: a COMMANDS section with each command's own --help, as the
# program prints it, so the manual page never differs from the program; and SEE ALSO.
#   command-help.sh FILE.h2m PROGRAM [COMMAND...]
set -eu
out="$1"
program="$2"
shift 2
name="$(basename "$program")"
{
    if [ $# -gt 0 ]; then
        echo "[COMMANDS]"
    fi
    for command in "$@"; do
        echo ".SS \"$name $command\""
        echo ".nf"
        "$program" "$command" --help | sed -e 's/\\/\\e/g' -e "s/^\([.']\)/\\\\\&\1/"
        echo ".fi"
    done
    echo "[SEE ALSO]"
    # The other programs' pages; a page does not name itself.
    for page in veldmark veldmark-cli tq5bench; do
        [ "$page" = "$name" ] || printf '%s(1)\n' "$page"
    done | paste -sd, - | sed 's/,/, /g'
} >"$out.part"
mv "$out.part" "$out"
