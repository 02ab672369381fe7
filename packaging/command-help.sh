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
    echo "veldmark(1), veldmark-cli(1), tq5bench(1)"
} >"$out.part"
mv "$out.part" "$out"
