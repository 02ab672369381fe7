#!/bin/sh
# Makes the "Exit status:" paragraph of a program's --help, which help2man turns into a
# subsection, the manual page's own EXIT STATUS section.
#   exit-status-section.sh PAGE.1
set -eu
sed -i 's/^\.SS "Exit status:"$/.SH "EXIT STATUS"/' "$1"
